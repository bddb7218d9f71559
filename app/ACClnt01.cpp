// The window's construction, start-up sequence and event routing.

#include "ACClnt01.h"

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
#include <QScreen>
#include <QTreeView>
#include <utility>

#include "Codec.h"
#include "Database.h"
#include "MessageBox.h"
#include "PictureBox.h"
#include "Pictures.h"
#include "Recordset.h"
#include "RuntimeError.h"
#include "SystemInfo.h"
#include "UserListModel.h"
#include "WinReg.h"
#include "WindowStyle.h"

namespace tarnbeck {
namespace {

const Qt::WindowFlags kWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Registry texts cross as UTF-8; the registry module does the code-page work.
QString RegistryText(const QString& valueName) {
    return QString::fromStdString(
        WinReg::GetStringValue(AccountKey.toStdString(), valueName.toStdString()));
}

void WriteRegistryText(const QString& valueName, const QString& data) {
    WinReg::SetStringValue(AccountKey.toStdString(), valueName.toStdString(), data.toStdString());
}

}  // namespace

WindowServices WindowServices::Default() {
    return WindowServices{&LoadPicture, ProgramFolder(), &ComputerName};
}

ACClnt01::ACClnt01(WindowServices services, QWidget* parent)
    : QWidget(parent, kWindowFlags), services_(std::move(services)) {
    setObjectName(QStringLiteral("ACClnt01"));
    setWindowTitle(QStringLiteral("Kavenda Utility"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    setFixedSize(Twips(6585), Twips(3840));
    setAutoFillBackground(true);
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

ACClnt01::~ACClnt01() {
    // Recordsets before the database they came from.
    LogonRs.reset();
    CompanyRs.reset();
    GateRs.reset();
    MainDb.reset();
}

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
}

// Lays down the account key on first run, then loads the settings this window uses.
void ACClnt01::ReadSettings() {
    const std::string key = AccountKey.toStdString();
    const QString programFolder = services_.programFolder;
    if (!WinReg::KeyExists(key)) {
        WinReg::CreateKey(key);
        WriteRegistryText(QStringLiteral("Default"), settings_.DefaultCode);
        WriteRegistryText(QStringLiteral("Company"), QStringLiteral("01"));
        WriteRegistryText(QStringLiteral("Application"), programFolder);
        WriteRegistryText(QStringLiteral("Backup"),
                          programFolder + QDir::separator() + QStringLiteral("Backup"));
        WriteRegistryText(QStringLiteral("Down"), QStringLiteral("0"));
        WriteRegistryText(QStringLiteral("Lang"), QStringLiteral("TH"));
        WriteRegistryText(QStringLiteral("Server"), settings_.ComputerName);
    }

    settings_.CommonPath = RegistryText(QStringLiteral("Common"));
    if (settings_.CommonPath.isEmpty()) {
        WriteRegistryText(QStringLiteral("Common"), programFolder);
        settings_.CommonPath = RegistryText(QStringLiteral("Common"));
    }
    settings_.LangCode = RegistryText(QStringLiteral("Lang"));
    settings_.ServerName = RegistryText(QStringLiteral("Server"));
    if (settings_.ServerName.isEmpty()) {
        WriteRegistryText(QStringLiteral("Server"), settings_.ComputerName);
        settings_.ServerName = settings_.ComputerName;
    }
    txtip[1]->setText(settings_.ServerName);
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
            // A key the focused control ignores travels up through its parents; preview
            // it once, where it first arrives.
            if (!FirstArrival(watched, event)) {
                break;
            }
            auto* key = static_cast<QKeyEvent*>(event);
            if (const std::int16_t pic = indexIn(PicCtrl);
                pic >= 0 && !key->isAutoRepeat() && key->modifiers() == Qt::NoModifier &&
                (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                 key->key() == Qt::Key_Enter)) {
                // Keyboard users can press a focused picture button like a push button.
                PicCtrl_Click(pic);
                return true;
            }
            Form_KeyDown(key->key(), key->modifiers());
            break;
        }
        case QEvent::FocusIn:
            if (const std::int16_t tab = indexIn(cmdTab); tab >= 0) {
                cmdTab_GotFocus(tab);
            } else if (const std::int16_t pic = indexIn(PicCtrl); pic >= 0) {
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
        case QEvent::MouseButtonRelease:
            if (const std::int16_t pic = indexIn(PicCtrl); pic >= 0) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton &&
                    PicCtrl[size_t(pic)]->rect().contains(mouse->position().toPoint())) {
                    PicCtrl_Click(pic);
                    return true;
                }
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// A key the receiving control ignores travels up through its parents, and every one of
// them passes it through this filter; the preview takes it once, where it first arrives.
bool ACClnt01::FirstArrival(QObject* watched, const QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool passedUp = event == previewedKey_ && !previewedAt_.isNull() && widget != nullptr &&
                          widget->isAncestorOf(previewedAt_);
    previewedKey_ = event;
    previewedAt_ = widget;
    return !passedUp;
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
