#include "platform/AnsiText.h"

#include <string>

#include "platform/Windows874.h"

namespace tarnbeck {

// Both directions go through the one table in Windows874.cpp, so that the Qt parts and the
// standard-library parts of the program can never disagree on a byte. A lone surrogate
// in `text` leaves toUtf8() as a replacement character and so becomes "?".
QByteArray ToAnsi(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string bytes =
        Utf8ToWindows874(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString FromAnsi(const QByteArray& bytes) {
    const std::string utf8 = Windows874ToUtf8(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool FitsAnsi(const QString& text) {
    return FromAnsi(ToAnsi(text)) == text;
}

}  // namespace tarnbeck
