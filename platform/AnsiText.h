#pragma once

#include <QByteArray>
#include <QString>

namespace tarnbeck {

// The one conversion pair between the program's Unicode text and the system's 8-bit code
// page, Windows-874 (Thai). A character the code page can't hold becomes "?" (63).
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);

// Whether every character of `text` has its own byte in the code page, so that ToAnsi
// loses nothing.
bool FitsAnsi(const QString& text);

}  // namespace tarnbeck
