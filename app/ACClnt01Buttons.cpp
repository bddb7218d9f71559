// Picture buttons (normal and lit images from the skin folder), the colour scheme, and the
// dispatch of a clicked picture button to its page's action.

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QPixmap>
#include <algorithm>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "app/WindowStyle.h"
#include "platform/Browse.h"
#include "platform/RuntimeError.h"

namespace tarnbeck {
namespace {

constexpr std::uint8_t kNoButton = 99;

void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

// "BtnMsg" + image number + "0.jpg" (normal) or "1.jpg" (lit), in the skin folder.
QString ACClnt01::ButtonImageFile(std::int16_t Index, bool lit) const {
    if (Index < 0 || Index >= std::int16_t(ButtonImage.size())) {
        throw RuntimeError(err::InvalidArgument);
    }
    return settings_.SkinPath + QStringLiteral("BtnMsg") +
           QString::number(ButtonImage[size_t(Index)]) +
           (lit ? QStringLiteral("1.jpg") : QStringLiteral("0.jpg"));
}

void ACClnt01::ApplySkin() {
    ButtonImage[0] = 1;
    ButtonImage[1] = 2;
    ButtonImage[2] = 2;

    // From here on the first failure ends the skin silently.
    const QColor colour = ColorFromSettingText(settings_.FormColor);
    SetBackground(this, colour);
    for (QWidget* control : findChildren<QWidget*>()) {
        if (qobject_cast<PictureBox*>(control)) {
            continue;  // picture buttons keep their own colours
        }
        if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setAutoFillBackground(false);  // transparent over the page
        } else if (qobject_cast<QAbstractButton*>(control) ||
                   std::find(FM1.begin(), FM1.end(), control) != FM1.end()) {
            SetBackground(control, colour);
        }
    }
    // Buttons 0 to 2 take their normal images; button 2 too, so that both save buttons
    // look alike from the start.
    for (std::int16_t i = 0; i <= 2; ++i) {
        PicCtrl[size_t(i)]->setPixmap(services_.loadPicture(ButtonImageFile(i, false)));
    }
}

// Lights picture button `Index`, putting the previously lit one back first. Nothing is
// read while the same button stays lit; a failure leaves HotButton as it was.
void ACClnt01::LightButton(std::int16_t Index) {
    SkipOnError([&] {
        if (HotButton == Index) {
            return;
        }
        if (HotButton != kNoButton) {
            const QString normal = ButtonImageFile(std::int16_t(HotButton), false);
            PicCtrl.at(HotButton)->setPixmap(services_.loadPicture(normal));
        }
        const QString lit = ButtonImageFile(Index, true);
        PicCtrl.at(size_t(Index))->setPixmap(services_.loadPicture(lit));
        HotButton = std::uint8_t(Index);
    });
}

void ACClnt01::PicCtrl_MouseMove(std::int16_t Index) {
    LightButton(Index);
}

void ACClnt01::PicCtrl_GotFocus(std::int16_t Index) {
    LightButton(Index);
}

void ACClnt01::FM1_MouseMove(std::int16_t /*Index*/) {
    SkipOnError([&] {
        if (HotButton == kNoButton) {
            return;
        }
        const QString normal = ButtonImageFile(std::int16_t(HotButton), false);
        PicCtrl.at(HotButton)->setPixmap(services_.loadPicture(normal));
        HotButton = kNoButton;
    });
}

void ACClnt01::PicCtrl_Click(std::int16_t Index) {
    ButtonAction = std::uint8_t(Index);
    RunButtonAction();
}

void ACClnt01::RunButtonAction() {
    switch (static_cast<PictureButton>(ButtonAction)) {
        case PictureButton::SaveDatabase:
            SaveDatabaseSettings();
            break;
        case PictureButton::SavePassword:
            ChangeAdminPassword();
            break;
        case PictureButton::Unused:
        default:
            break;
    }
}

// The "..." button: the chosen folder replaces the data location; cancel keeps it.
void ACClnt01::cmdBrowse_Click() {
    QString chosen;
    SkipOnError([&] { chosen = Browse().BrowseForPath(QStringLiteral("Browse for folder")); });
    SkipOnError([&] {
        if (!chosen.isEmpty()) {
            txtip[0]->setText(chosen);
        }
    });
    SkipOnError([&] { txtip[0]->setFocus(Qt::OtherFocusReason); });
}

}  // namespace tarnbeck
