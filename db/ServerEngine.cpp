/*
 * Gives a connection to the database server engine, either from an engine linked into the program
 * or from a module loaded at run time. OpenServerEngine uses the weak linked entry when it is
 * present. Otherwise it builds the candidate paths beside the program, and FindServerModule takes
 * the first that exists. LoadServerModule then loads that module, resolves its entry point, and
 * checks that the entry is complete and of this program's version. The found entry is kept in a
 * function-local static for later calls.
 */
#include "db/ServerEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <string>

#include "db/DatabaseErrors.h"
#include "platform/RuntimeError.h"
#include "platform/SystemInfo.h"

// The engine's entry point when the program links the engine in; null otherwise (a weak
// reference does not pull the engine out of a library, so only a program that links the
// entry's object has it).
extern "C" __attribute__((weak)) const tarnbeck::db::ServerEngineEntry* tarnbeck_server_engine_2();

namespace tarnbeck::db {

namespace {

using EntryPoint = const ServerEngineEntry* (*)();

std::string Utf8(const QString& text) {
    // QString::toStdString converts to UTF-8.
    return text.toStdString();
}

}  // namespace

QStringList ServerModuleCandidates(const QString& programFolder) {
    const QDir folder(programFolder);
    const QLatin1String file(ServerModuleFileName);
    // cleanPath resolves any '.' and '..' segments, so the paths compared and named in messages
    // read plainly.
    return {QDir::cleanPath(folder.filePath(file)),
            QDir::cleanPath(folder.filePath(QStringLiteral(TARNBECK_MODULE_FOLDER_FROM_PROGRAM) +
                                            QLatin1Char('/') + file))};
}

const ServerEngineEntry& FindServerModule(const QStringList& candidates) {
    for (const QString& path : candidates) {
        // Only existence is tested here: a candidate that exists but cannot load throws 48 at
        // once, and later candidates are not tried.
        if (QFileInfo::exists(path)) {
            return LoadServerModule(path);
        }
    }
    throw RuntimeError(dberr::EngineMissing,
                       Utf8(QStringLiteral("The database server engine %1 was not found (looked "
                                           "for in %2), so the database server cannot be used.")
                                .arg(QLatin1String(ServerModuleFileName),
                                     candidates.join(QStringLiteral(" and ")))));
}

const ServerEngineEntry& LoadServerModule(const QString& path) {
    const auto broken = [&path](const QString& why) {
        return RuntimeError(dberr::EngineBroken,
                            Utf8(QStringLiteral("The database server engine %1 %2, so the "
                                                "database server cannot be used.")
                                     .arg(path, why)));
    };
    // isFile also turns away a directory at that path, which is reported as missing (53).
    if (!QFileInfo(path).isFile()) {
        throw RuntimeError(
            dberr::EngineMissing,
            Utf8(QStringLiteral("The database server engine %1 was not found, so the database "
                                "server cannot be used.")
                     .arg(path)));
    }
    // The library stays loaded: nothing here unloads it.
    QLibrary module(path);
    if (!module.load()) {
        throw broken(QStringLiteral("could not be loaded (%1)").arg(module.errorString()));
    }
    // A symbol that is not found resolves to null, so entry stays null and the check below throws
    // 48.
    const auto entryPoint = reinterpret_cast<EntryPoint>(module.resolve(ServerEngineEntryName));
    const ServerEngineEntry* entry = entryPoint != nullptr ? entryPoint() : nullptr;
    if (entry == nullptr || entry->open == nullptr || entry->programVersion == nullptr) {
        throw broken(QStringLiteral("is not a server engine of this program"));
    }
    // Compared exactly as text, so any other version, older or newer, is refused.
    if (std::string(entry->programVersion) != TARNBECK_VERSION) {
        throw broken(
            QStringLiteral("belongs to version %1 of the program, not to this version %2")
                .arg(QString::fromUtf8(entry->programVersion), QStringLiteral(TARNBECK_VERSION)));
    }
    return *entry;
}

std::shared_ptr<EngineConnection> OpenServerEngine(const QString& connectionString) {
    // The weak symbol's address is null unless the program linked the entry's object.
    if (tarnbeck_server_engine_2 != nullptr) {
        return tarnbeck_server_engine_2()->open(connectionString);
    }
    // Loaded once for the whole run: the connections it makes run its code, so it stays.
    static const ServerEngineEntry* module = nullptr;
    // Set only after FindServerModule returns, so a throw leaves it null and a later call searches
    // again.
    if (module == nullptr) {
        module = &FindServerModule(ServerModuleCandidates(ProgramFolder()));
    }
    return module->open(connectionString);
}

}  // namespace tarnbeck::db
