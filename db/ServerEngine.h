#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "db/Engine.h"

namespace tarnbeck::db {

// The database server's engine (PostgreSQL through libpq) as the database layer reaches it.
// A program that links the engine in (the command-line tool, the tests: the target
// tarnbeck_db_postgres_entry) uses it directly. The window program does not link it: it
// loads the engine's module on the first connection to a server, so that a site on the file
// never loads libpq and the libraries libpq brings.

// What the engine's entry point gives: the program version it was built with, and the
// function that makes a connection by a connection string (see OpenPgEngine).
struct ServerEngineEntry {
    const char* programVersion;
    std::shared_ptr<EngineConnection> (*open)(const QString& connectionString);
};

// The entry point's name, in the module and in a program that links the engine. Its number
// changes whenever the engine interface (Engine.h) does.
inline constexpr char ServerEngineEntryName[] = "tarnbeck_server_engine_2";

// The module's file name, and where it is looked for: beside the program (a build), then
// where the package installs it, relative to the program's folder.
inline constexpr char ServerModuleFileName[] = "server-engine.so";
QStringList ServerModuleCandidates(const QString& programFolder);

// The engine entry of the module at `path`. Throws RuntimeError 53 when there is no such
// file, 48 when it cannot be loaded, is no server engine of this program or belongs to
// another version of it.
const ServerEngineEntry& LoadServerModule(const QString& path);

// The entry of the first of `candidates` that exists; 53 naming them all when none does,
// 48 as above.
const ServerEngineEntry& FindServerModule(const QStringList& candidates);

// A connection by the linked engine, or else by the module's, found among the candidates
// beside the running program and loaded once (53 or 48 as above). The connection itself is
// made by its first statement.
std::shared_ptr<EngineConnection> OpenServerEngine(const QString& connectionString);

}  // namespace tarnbeck::db
