#pragma once

#include <QString>

namespace tarnbeck {

// The window's settings record: filled once at start-up, read by the pages' actions.
struct AppSettings {
    QString FormColor;
    QString DefaultCode;
    QString ComputerName;
    QString CommonPath;
    QString LangCode;
    QString ServerName;
    QString SkinPath;
    QString AdminFile;
    QString DataPath;
};

// The per-user registry key that holds the settings of the whole site system.
inline const QString AccountKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kavenda\\Account");

}  // namespace tarnbeck
