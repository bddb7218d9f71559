#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "app/AppSettings.h"
#include "app/UserListView.h"
#include "userlist/UserListModel.h"

class QComboBox;
class QKeyEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnbeck {
class PictureBox;
}

namespace tarnbeck {

class Codec;
namespace db {
class Database;
class Recordset;
}  // namespace db

// What the window needs of the machine, in one place, so that a test can replace it. Message
// boxes and the folder picker have their own seams (platform/Messages.h, platform/Browse.h),
// shared with the rest of the program.
struct WindowServices {
    // Reads a picture file; throws RuntimeError (53 missing, 481 unreadable).
    std::function<QPixmap(const QString&)> loadPicture;
    // Folder of the running program, without a trailing separator.
    QString programFolder;
    // This computer's network name; empty when it can't be read.
    std::function<QString()> computerName;
    // The time, for telling long work (the busy cursor) from short.
    std::function<std::chrono::steady_clock::time_point()> clock = &std::chrono::steady_clock::now;

    static WindowServices Default();
};

// The picture buttons by their index in PicCtrl.
enum class PictureButton : std::uint8_t {
    Unused = 0,        // hidden, no action
    SaveDatabase = 1,  // Database page: save the data location and the server's name
    SavePassword = 2,  // Admin-password page: change the password
};

// The administration window: three tab buttons over three stacked pages (Database,
// logged-on Users, Admin password). Controls keep the names the site's other programs
// document, and arrays of controls are indexed like control arrays.
class ACClnt01 : public QWidget {
    Q_OBJECT

  public:
    explicit ACClnt01(WindowServices services = WindowServices::Default(),
                      QWidget* parent = nullptr);
    ~ACClnt01() override;

    // Controls, public so that tests can drive them as a person would.
    std::array<QPushButton*, 3> cmdTab{};
    std::array<QFrame*, 3> FM1{};
    std::array<QLineEdit*, 5> txtip{};
    std::array<QLabel*, 7> lbl{};
    std::array<PictureBox*, 3> PicCtrl{};
    QComboBox* cmb1 = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QFrame* Line1 = nullptr;
    UserListView* LV1 = nullptr;

    const AppSettings& settings() const { return settings_; }
    userlist::UserListModel* userList() const { return userList_.get(); }
    std::uint8_t hotButton() const { return HotButton; }

    // Event handlers, named after the control and the event.
    void cmdTab_GotFocus(std::int16_t Index);
    void Form_Resize();
    void Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    void PicCtrl_MouseMove(std::int16_t Index);
    void PicCtrl_GotFocus(std::int16_t Index);
    void FM1_MouseMove(std::int16_t Index);
    void PicCtrl_Click(std::int16_t Index);
    void cmdBrowse_Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Layout (one function per page).
    void CreateControls();
    void CreateDatabasePage();
    void CreateUsersPage();
    void CreatePasswordPage();
    void SetTabOrder();
    std::int16_t FrontPage() const;
    void ShowPageOf(const QWidget* control);
    void InstallKeyPreview();
    bool PreviewKey(QObject* watched, const QKeyEvent& key);
    static int PageStep(const QKeyEvent& key);
    bool PictureMouseEvent(std::int16_t pic, const QEvent& event);

    // Start-up.
    void Form_Load();
    void ReadSettings();

    // Picture buttons and colour scheme.
    void ApplySkin();
    void RunButtonAction();
    void LightButton(std::int16_t Index);
    QString ButtonImageFile(std::int16_t Index, bool lit) const;

    // Database page.
    void OpenCompanyDatabase();
    void SaveDatabaseSettings();

    // Users page.
    void SetColumnCaptions();
    void CreateUserColumns();
    void RefreshUserList();
    userlist::UserListModel::FillResult ReadUserList();
    userlist::UserListModel::FillResult FillUserList(const std::function<void()>& progress = {});

    // Admin password page.
    void ChangeAdminPassword();

    // Message boxes: a box of the page's own, or a failure as "number  description".
    void ShowBox(const QString& prompt, int style, const QString& title);
    void ShowErrorBox(const std::exception& failure, const QString& title);

    WindowServices services_;
    AppSettings settings_;

    // True while a previewed key press is on its way to the control that has the focus
    // (and its parents), so that the preview sees every key press exactly once.
    bool dispatchingKey_ = false;
    // The picture button a left press went down on, until its release; -1 for none. The
    // second press of a double-click clears it, so a double-click clicks once.
    std::int16_t pressedPicture_ = -1;

    // Picture-button state.
    std::array<std::uint8_t, 6> ButtonImage{};
    std::uint8_t HotButton = 99;
    std::uint8_t ButtonAction = 0;

    // Set while start-up goes on after opening the database failed to reach its server at
    // all: the operator has waited for the connection once, and the users list is not read.
    bool databaseUnreachable_ = false;

    // Database objects, kept for the window's lifetime.
    std::unique_ptr<db::Database> MainDb;
    std::unique_ptr<db::Recordset> GateRs;
    std::unique_ptr<db::Recordset> CompanyRs;
    std::unique_ptr<db::Recordset> LogonRs;
    std::array<QString, 6> ColumnCaptions;
    std::unique_ptr<userlist::UserListModel> userList_;

    // Admin password file: lines 1 to 7 as last read (Windows-874 bytes), and the one
    // cipher object.
    std::array<QByteArray, 7> AdminLines;
    std::unique_ptr<Codec> codec_;
};

}  // namespace tarnbeck
