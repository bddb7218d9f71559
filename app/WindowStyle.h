#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>
#include <QString>

namespace tarnbeck {

// Masks password boxes with "•" (U+2022), whatever the platform style would use.
class BulletPasswordStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// The window's own colours: dark text on light boxes, lists and buttons, whatever palette
// the desktop or a theme gives the application. Every role of every colour group is set,
// so nothing of the application's palette shows through (its background colours are
// FormColor's once the skin is applied).
QPalette WindowPalette();

// Reads a colour written as "&H" hexadecimal text with red in the low byte ("&HF9B899" is
// red 153, green 184, blue 249). Throws RuntimeError 13 for any other text.
QColor ColorFromSettingText(const QString& text);

// Window geometry is kept in twips; 15 twips make one logical pixel.
constexpr int Twips(int twips) {
    return (twips * 2 + 15) / 30;
}

}  // namespace tarnbeck
