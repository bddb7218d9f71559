#pragma once

#include <QString>

#include "app/AccountSettings.h"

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

}  // namespace tarnbeck
