// The window's construction, start-up sequence and event routing.

#include "app/ACClnt01.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <utility>

#include "app/AccountSettings.h"
#include "app/PictureBox.h"
#include "app/WindowStyle.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "password/Codec.h"
#include "platform/Messages.h"
#include "platform/Pictures.h"
#include "platform/RuntimeError.h"
#include "platform/SystemInfo.h"
#include "userlist/UserListModel.h"

namespace tarnbeck {
namespace {

const Qt::WindowFlags kWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace

WindowServices WindowServices::Default() {
    WindowServices services;
    services.loadPicture = &LoadPicture;
    services.programFolder = ProgramFolder();
    services.computerName = &ComputerName;
    return services;
}

ACClnt01::ACClnt01(WindowServices services, QWidget* parent)
    : QWidget(parent, kWindowFlags), services_(std::move(services)) {
    setObjectName(QStringLiteral("ACClnt01"));
    setWindowTitle(QStringLiteral("Kavenda Utility"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    setFixedSize(Twips(6585), Twips(3840));
    setAutoFillBackground(true);
    // The colours are the window's own, not the desktop's: a dark theme would otherwise give
    // white captions on the light skin colour and dark text boxes.
    setPalette(WindowPalette());
    // A tool window (kept out of the task bar) does not end the program by default;
    // this window is the whole program, so closing it must.
    setAttribute(Qt::WA_QuitOnClose, true);
    // The dialog font of the layout: small enough for the twips-sized controls, and the
    // system falls back to a Thai font for the Thai captions.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);

    CreateControls();
    SetTabOrder();
    Form_Load();
    InstallKeyPreview();
    cmdTab_GotFocus(0);
}

// The database objects share one engine connection, so they may go in any order.
ACClnt01::~ACClnt01() = default;

// Start-up: every step is guarded on its own, and a failing step is skipped silently.
void ACClnt01::Form_Load() {
    const QString sep = QDir::separator();
    SkipOnError([&] {
        settings_.FormColor = QStringLiteral("&HF9B899");
        settings_.DefaultCode = QStringLiteral("4") + QString(19, QLatin1Char('0'));
    });
    SkipOnError([&] {
        settings_.ComputerName.clear();
        settings_.ComputerName = services_.computerName ? services_.computerName() : QString();
    });
    SkipOnError([&] { ReadSettings(); });
    SkipOnError([&] {
        settings_.SkinPath = settings_.CommonPath + sep + QStringLiteral("Skin") + sep +
                             QStringLiteral("Msgbox") + sep;
    });
    SkipOnError(
        [&] { settings_.AdminFile = settings_.CommonPath + sep + QStringLiteral("Adma.dat"); });
    SkipOnError([&] { ApplySkin(); });
    SkipOnError([&] { SetColumnCaptions(); });
    SkipOnError([&] { CreateUserColumns(); });
    SkipOnError([&] { OpenCompanyDatabase(); });
    SkipOnError([&] { txtip[0]->setText(settings_.DataPath); });
    SkipOnError([&] { RefreshUserList(); });
    databaseUnreachable_ = false;  // from now on F5 tries the server again
}

// Lays down the account key on first run, then loads the settings this window uses.
void ACClnt01::ReadSettings() {
    const AccountSettings account(AccountSettings::Machine{
        services_.programFolder, settings_.ComputerName, settings_.DefaultCode});
    account.LayDownWhenMissing();
    settings_.CommonPath = account.ReadCommonPath();
    settings_.LangCode = account.ReadLangCode();
    settings_.ServerName = account.ReadServerName();
    txtip[1]->setText(settings_.ServerName);
}

void ACClnt01::ShowBox(const QString& prompt, int style, const QString& title) {
    ShowMessage(prompt.toStdString(), style, title.toStdString());
}

void ACClnt01::ShowErrorBox(const std::exception& failure, const QString& title) {
    ShowBox(QString::fromStdString(RuntimeError::From(failure).prompt()), MsgExclamation, title);
}

// Key preview: the window sees every key before the control that has the focus. The same
// filter turns focus and mouse events of the tab buttons, pages and picture buttons into
// the window's handlers.
void ACClnt01::InstallKeyPreview() {
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    installEventFilter(this);
}

bool ACClnt01::eventFilter(QObject* watched, QEvent* event) {
    auto indexIn = [watched](const auto& controls) -> std::int16_t {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i] == watched) {
                return std::int16_t(i);
            }
        }
        return -1;
    };
    switch (event->type()) {
        case QEvent::KeyPress: {
            if (dispatchingKey_) {
                break;  // the key the preview has seen, on its way to the control
            }
            if (PreviewKey(watched, *static_cast<QKeyEvent*>(event))) {
                return true;
            }
            // Now the control that has the focus gets the key, and its parents when it
            // ignores it, as usual; the preview stays out of that delivery. The key counts
            // as taken here, so that it is not delivered (and previewed) a second time.
            const QScopedValueRollback dispatching(dispatchingKey_, true);
            QCoreApplication::sendEvent(watched, event);
            event->accept();
            return true;
        }
        case QEvent::FocusIn:
            if (const std::int16_t tab = indexIn(cmdTab); tab >= 0) {
                cmdTab_GotFocus(tab);
                break;
            }
            // The Tab order visits controls of covered pages, and a click or a closing
            // dialog can hand them the focus too: the page comes to the front first, so that
            // what has the focus is always what the operator sees.
            ShowPageOf(static_cast<QWidget*>(watched));
            if (const std::int16_t pic = indexIn(PicCtrl); pic >= 0) {
                PicCtrl_GotFocus(pic);
            }
            break;
        case QEvent::MouseMove:
            if (const std::int16_t pic = indexIn(PicCtrl); pic >= 0) {
                PicCtrl_MouseMove(pic);
                return true;  // the page under the button must not see this move
            }
            if (const std::int16_t page = indexIn(FM1); page >= 0) {
                // Only the page's own background counts, not a move passed up by a child.
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                if (FM1[size_t(page)]->childAt(at) == nullptr) {
                    FM1_MouseMove(page);
                }
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            if (const std::int16_t pic = indexIn(PicCtrl); pic >= 0) {
                return PictureMouseEvent(pic, *event);
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// The window's look at a key press before the control that has the focus gets it. Gives
// true when the key was used up here.
bool ACClnt01::PreviewKey(QObject* watched, const QKeyEvent& key) {
    if (const int step = PageStep(key); step != 0) {
        // The next or previous page's tab takes the focus and brings its page to the front.
        const int next = (FrontPage() + step + int(cmdTab.size())) % int(cmdTab.size());
        cmdTab[size_t(next)]->setFocus(Qt::TabFocusReason);
        cmdTab_GotFocus(std::int16_t(next));  // also when the window is not active
        return true;
    }
    for (std::size_t i = 0; i < PicCtrl.size(); ++i) {
        if (PicCtrl[i] == watched && !key.isAutoRepeat() && key.modifiers() == Qt::NoModifier &&
            (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return ||
             key.key() == Qt::Key_Enter)) {
            // Keyboard users can press a focused picture button like a push button.
            PicCtrl_Click(std::int16_t(i));
            return true;
        }
    }
    Form_KeyDown(key.key(), key.modifiers());
    return false;
}

// Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to the previous
// one, round the three, as in any tab dialog: +1, -1, or 0 for any other key.
int ACClnt01::PageStep(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (key.key()) {
        case Qt::Key_Tab:
            return ctrl ? 1 : ctrlShift ? -1 : 0;
        case Qt::Key_Backtab:
            return ctrl || ctrlShift ? -1 : 0;
        case Qt::Key_PageDown:
            return ctrl ? 1 : 0;
        case Qt::Key_PageUp:
            return ctrl ? -1 : 0;
        default:
            return 0;
    }
}

// A click is a left press and its release on the same picture button. A double-click
// gives one click, as with the push buttons of the system: its second press does not
// count.
bool ACClnt01::PictureMouseEvent(std::int16_t pic, const QEvent& event) {
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    if (mouse.button() != Qt::LeftButton) {
        return false;
    }
    switch (event.type()) {
        case QEvent::MouseButtonPress:
            pressedPicture_ = pic;
            return false;
        case QEvent::MouseButtonDblClick:
            pressedPicture_ = -1;
            return true;
        default: {
            const bool click = pressedPicture_ == pic &&
                               PicCtrl[size_t(pic)]->rect().contains(mouse.position().toPoint());
            pressedPicture_ = -1;
            if (click) {
                PicCtrl_Click(pic);
            }
            return click;
        }
    }
}

void ACClnt01::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            QRect frame = frameGeometry();
            frame.moveCenter(area.center());
            move(frame.topLeft());
        }
        cmdTab[0]->setFocus(Qt::OtherFocusReason);
        cmdTab_GotFocus(0);
    }
}

void ACClnt01::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

}  // namespace tarnbeck
