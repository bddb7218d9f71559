/*
 * Reads this computer's host name and the running program's folder.
 */
#include "platform/SystemInfo.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <array>

namespace tarnbeck {

QString ComputerName() {
    std::array<char, 256> buffer{};
    // Passing size minus one keeps the zeroed last byte, so a cut name stays terminated.
    if (gethostname(buffer.data(), buffer.size() - 1) != 0) {
        return {};
    }
    return QString::fromLocal8Bit(buffer.data());
}

QString ProgramFolder() {
    QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // Size above one keeps a lone root like "/".
    while (folder.size() > 1 && folder.endsWith(QDir::separator())) {
        folder.chop(1);
    }
    return folder;
}

}  // namespace tarnbeck
