#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "AppSettings.h"
#include "UserListView.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnbeck {
class PictureBox;
}

namespace tarnbeck {

class Codec;
namespace data {
class Database;
class Recordset;
class UserListModel;
}  // namespace data

// What the window needs of the machine, replaceable by tests.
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
    data::UserListModel* userList() const { return userList_.get(); }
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
    void InstallKeyPreview();
    bool FirstArrival(QObject* watched, const QEvent* event);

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
    void FillUserList(const std::function<void()>& progress = {});

    // Admin password page.
    void ChangeAdminPassword();

    WindowServices services_;
    AppSettings settings_;

    // The key press the preview saw last, and where: tells a key passed up to a parent
    // from a new one.
    const QEvent* previewedKey_ = nullptr;
    QPointer<QWidget> previewedAt_;

    // Picture-button state.
    std::array<std::uint8_t, 6> ButtonImage{};
    std::uint8_t HotButton = 99;
    std::uint8_t ButtonAction = 0;

    // Database objects, kept for the window's lifetime.
    std::unique_ptr<data::Database> MainDb;
    std::unique_ptr<data::Recordset> GateRs;
    std::unique_ptr<data::Recordset> CompanyRs;
    std::unique_ptr<data::Recordset> LogonRs;
    std::array<QString, 6> ColumnCaptions;
    std::unique_ptr<data::UserListModel> userList_;

    // Admin password file: lines 1 to 7 as last read (Windows-874 bytes), the end
    // marker's plain text, and the one cipher object.
    std::array<QByteArray, 7> AdminLines;
    QByteArray EndMarker;
    std::unique_ptr<Codec> codec_;
};

}  // namespace tarnbeck
