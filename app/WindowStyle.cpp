/*
 * Holds three unrelated pieces of window styling. A proxy style swaps only the password mask
 * character and hands every other hint to the style it wraps. A fixed light palette is built from
 * a table, role by role. A parser turns "&H" hexadecimal colour text into a QColor, throwing on
 * anything it cannot read.
 */
#include "app/WindowStyle.h"

#include "platform/RuntimeError.h"

namespace tarnbeck {

int BulletPasswordStyle::styleHint(StyleHint hint, const QStyleOption* option,
                                   const QWidget* widget, QStyleHintReturn* returnData) const {
    if (hint == SH_LineEdit_PasswordCharacter) {
        return 0x2022;
    }
    // Every other hint, including those with a null option or widget, is answered by the style
    // this proxy wraps.
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// The colours of the light palette the window was designed with (Qt's Fusion palette).
QPalette WindowPalette() {
    // One table row per colour role: the same colour serves the active and inactive groups, and a
    // second colour serves the disabled group.
    struct Role {
        QPalette::ColorRole role;
        QColor normal;    // active and inactive
        QColor disabled;  // greyed out
    };
    const QColor grey(239, 239, 239);
    const QColor greyedText(190, 190, 190);
    const Role roles[] = {
        {QPalette::WindowText, Qt::black, greyedText},
        {QPalette::Button, grey, grey},
        {QPalette::Light, Qt::white, Qt::white},
        {QPalette::Midlight, QColor(202, 202, 202), QColor(202, 202, 202)},
        {QPalette::Dark, QColor(159, 159, 159), greyedText},
        {QPalette::Mid, QColor(184, 184, 184), QColor(184, 184, 184)},
        {QPalette::Text, Qt::black, greyedText},
        {QPalette::BrightText, Qt::white, Qt::white},
        {QPalette::ButtonText, Qt::black, greyedText},
        {QPalette::Base, Qt::white, grey},
        {QPalette::Window, grey, grey},
        {QPalette::Shadow, QColor(118, 118, 118), QColor(177, 177, 177)},
        {QPalette::Highlight, QColor(48, 140, 198), QColor(145, 145, 145)},
        {QPalette::HighlightedText, Qt::white, Qt::white},
        {QPalette::Link, Qt::blue, Qt::blue},
        {QPalette::LinkVisited, Qt::magenta, Qt::magenta},
        {QPalette::AlternateBase, QColor(247, 247, 247), QColor(247, 247, 247)},
        {QPalette::ToolTipBase, QColor(255, 255, 220), QColor(255, 255, 220)},
        {QPalette::ToolTipText, Qt::black, Qt::black},
        {QPalette::PlaceholderText, QColor(0, 0, 0, 128), QColor(0, 0, 0, 128)},
    };
    QPalette palette;
    // Starting from a default QPalette, the loop overwrites each listed role in all three colour
    // groups.
    for (const Role& r : roles) {
        palette.setColor(QPalette::Active, r.role, r.normal);
        palette.setColor(QPalette::Inactive, r.role, r.normal);
        palette.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return palette;
}

QColor ColorFromSettingText(const QString& text) {
    // The length check rejects a bare "&H" that has no digits after it.
    if (!text.startsWith(QLatin1String("&H"), Qt::CaseInsensitive) || text.size() < 3) {
        throw RuntimeError(err::TypeMismatch);
    }
    bool ok = false;
    const uint value = text.mid(2).toUInt(&ok, 16);
    // Anything above six hex digits' worth, such as "&H1000000", does not fit the three colour
    // bytes and is rejected.
    if (!ok || value > 0xFFFFFFu) {
        throw RuntimeError(err::TypeMismatch);
    }
    // Bytes are read low to high as red, green, blue: "&HFF" gives red 255, green 0, blue 0.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

}  // namespace tarnbeck
