// The Users page: the list of logged-on users, its columns, and F5 to reload it.

#include <QHeaderView>

#include "app/ACClnt01.h"
#include "app/BusyCursor.h"
#include "app/ReadOrClose.h"
#include "app/UserListView.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"
#include "userlist/UserListModel.h"

namespace tarnbeck {
namespace {

const QString UsersQuery =
    QStringLiteral("SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon");

const QString UsersErrorTitle = QStringLiteral("Error messege  [Logon user]");

// What the list says after a failed read: the rows it shows may be old or only part of the
// list; or, with no rows, that nothing could be read (rather than that nobody is logged on).
const QString UsersOutOfDate = QStringLiteral("รายชื่อนี้อาจไม่เป็นปัจจุบันหรือไม่ครบ กด F5 เพื่ออ่านใหม่");
const QString UsersNotRead = QStringLiteral("อ่านรายชื่อผู้ใช้จากฐานข้อมูลไม่ได้ กด F5 เพื่ออ่านใหม่");
// Records the list can't show (the box names the first): the rest are current.
const QString UsersNotAllShown = QStringLiteral("รายชื่อนี้ไม่ครบ: มี %1 รายการที่แสดงไม่ได้");

}  // namespace

// Column captions by language: English only for "EN" exactly; index 0 stays empty.
void ACClnt01::SetColumnCaptions() {
    if (settings_.LangCode == QLatin1String("EN")) {
        ColumnCaptions[1] = QStringLiteral("Seq");
        ColumnCaptions[2] = QStringLiteral("User's name");
        ColumnCaptions[3] = QStringLiteral("Date");
        ColumnCaptions[4] = QStringLiteral("Time");
        ColumnCaptions[5] = QStringLiteral("Computer's name");
    } else {
        ColumnCaptions[1] = QStringLiteral("ลำดับ");
        ColumnCaptions[2] = QStringLiteral("ชื่อผู้ใช้");
        ColumnCaptions[3] = QStringLiteral("วันที่");
        ColumnCaptions[4] = QStringLiteral("เวลา");
        ColumnCaptions[5] = QStringLiteral("ชื่อเครื่อง");
    }
}

// Puts the list model under LV1 with its six fixed-width columns.
void ACClnt01::CreateUserColumns() {
    if (LV1 == nullptr) {
        throw RuntimeError(err::ObjectNotSet);
    }
    userList_ = std::make_unique<userlist::UserListModel>();
    userList_->SetCaptions(ColumnCaptions);
    if (settings_.LangCode == QLatin1String("EN")) {
        userList_->SetSortDescriptions(QStringLiteral("Sorted ascending"),
                                       QStringLiteral("Sorted descending"));
    } else {
        userList_->SetSortDescriptions(QStringLiteral("เรียงจากน้อยไปมาก"),
                                       QStringLiteral("เรียงจากมากไปน้อย"));
    }

    LV1->setModel(userList_.get());  // the report view itself is set up with the page

    QHeaderView* header = LV1->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    for (int column = 0; column < userlist::UserListModel::ColumnCount; ++column) {
        header->resizeSection(
            column, userlist::UserListModel::ColumnWidths[static_cast<std::size_t>(column)]);
    }
}

// Runs the users query and fills the list. Records the list could not show make it throw
// the first one's error after the fill, so that F5 can report them; start-up stays silent.
// A read that fails leaves the list marked as out of date (or, empty, as unread) until a
// read succeeds; records it could not show leave it marked as incomplete. Work that takes longer
// than a moment shows the busy cursor until it ends.
void ACClnt01::RefreshUserList() {
    userlist::UserListModel::FillResult result;
    try {
        result = ReadUserList();
    } catch (...) {
        if (LV1 != nullptr && userList_) {
            LV1->SetNotice(userList_->rowCount() == 0 ? UsersNotRead : UsersOutOfDate);
        }
        throw;
    }
    if (LV1 != nullptr) {
        LV1->SetNotice(result.skipped > 0 ? UsersNotAllShown.arg(result.skipped) : QString(),
                       ReportView::NoticeRows::AsTheyAre);
        // A new list, with nothing selected: shown from its top, not at the place the old
        // one was scrolled to, where other users now stand.
        LV1->scrollToTop();
    }
    if (result.skipped > 0) {
        throw RuntimeError(result.firstErrorNumber, result.firstErrorDescription);
    }
}

userlist::UserListModel::FillResult ACClnt01::ReadUserList() {
    if (!MainDb || databaseUnreachable_) {
        throw RuntimeError(err::ObjectNotSet);
    }
    BusyCursor busy(services_.clock);
    struct ProgressScope {
        db::Database& database;
        ProgressScope(db::Database& db, BusyCursor& cursor) : database(db) {
            database.SetProgressHandler([&cursor] { cursor.Tick(); });
        }
        ~ProgressScope() { database.SetProgressHandler({}); }
        ProgressScope(const ProgressScope&) = delete;
        ProgressScope& operator=(const ProgressScope&) = delete;
    } progress(*MainDb, busy);
    // Release the previous result first, so no statement of ours outlives its refresh.
    LogonRs.reset();
    LogonRs = MainDb->OpenRecordset(UsersQuery);
    return FillUserList([&busy] { busy.Tick(); });
}

userlist::UserListModel::FillResult ACClnt01::FillUserList(const std::function<void()>& progress) {
    if (!LogonRs || !userList_) {
        throw RuntimeError(err::ObjectNotSet);
    }
    userlist::UserListModel::FillResult result;
    ReadOrClose(*LogonRs, [&] { result = userList_->Fill(*LogonRs, progress); });
    return result;
}

// F5 without Shift, Ctrl or Alt reloads the users list, whichever page is showing. A
// failure is shown in one box; the rows already listed stay.
void ACClnt01::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift) {
    if (KeyCode != Qt::Key_F5 ||
        (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        return;
    }
    try {
        RefreshUserList();
    } catch (const std::exception& failure) {
        ShowErrorBox(failure, UsersErrorTitle);
    }
}

}  // namespace tarnbeck
