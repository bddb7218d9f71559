#include "app/WindowStyle.h"

#include "platform/RuntimeError.h"

namespace tarnbeck {

int BulletPasswordStyle::styleHint(StyleHint hint, const QStyleOption* option,
                                   const QWidget* widget, QStyleHintReturn* returnData) const {
    if (hint == SH_LineEdit_PasswordCharacter) {
        return 0x2022;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QColor ColorFromSettingText(const QString& text) {
    if (!text.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || text.size() < 3) {
        throw RuntimeError(err::TypeMismatch);
    }
    bool ok = false;
    const uint value = text.mid(2).toUInt(&ok, 16);
    if (!ok || value > 0xFFFFFFu) {
        throw RuntimeError(err::TypeMismatch);
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

}  // namespace tarnbeck
