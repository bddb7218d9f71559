// The Database page: opening the shared database at start-up (data location and company
// list) and saving the data location and the server's name.

#include <QComboBox>
#include <QLineEdit>
#include <exception>

#include "app/ACClnt01.h"
#include "app/AccountSettings.h"
#include "app/ReadOrClose.h"
#include "db/Database.h"
#include "db/DatabaseErrors.h"
#include "db/Recordset.h"
#include "db/SiteDatabase.h"
#include "platform/Messages.h"
#include "platform/RuntimeError.h"

namespace tarnbeck {

namespace {

const QString ComPathTitle = QStringLiteral("Error messege  [COM_PATH]");
const QString RefusalTitle = QStringLiteral("ข้อความ");

// The field's text, or nothing for Null.
QString TextOrEmpty(const db::Recordset& rs, int index) {
    return rs.IsNull(index) ? QString() : rs.Text(index);
}

// Why `server` can't be kept as typed, or nothing when it can. Text the registry's code page
// can't hold would be stored with "?" in its place, a NUL ends the text that the registry's
// readers see (and no computer's name holds it or a line break), and a name longer than a
// read gives back would be missing at the next start.
QString ServerNameRefusal(const QString& server) {
    if (const QString outside = AccountSettings::CharactersOutsideCodePage(server);
        !outside.isEmpty()) {
        return QStringLiteral(
                   "บันทึกชื่อ Server ไม่ได้: รีจิสทรีเก็บอักขระ \"%1\" ไม่ได้ "
                   "(เก็บได้เฉพาะอักษรไทยและอังกฤษ ตัวเลข และเครื่องหมายทั่วไป)")
            .arg(outside);
    }
    if (AccountSettings::HoldsLineBreakOrNul(server)) {
        return QStringLiteral("บันทึกชื่อ Server ไม่ได้: ชื่อมีตัวขึ้นบรรทัดใหม่หรืออักขระ NUL ซึ่งชื่อเครื่องมีไม่ได้");
    }
    if (server.size() > AccountSettings::LongestReadableText) {
        return QStringLiteral(
                   "บันทึกชื่อ Server ไม่ได้: ชื่อยาว %1 ตัวอักษร "
                   "รีจิสทรีอ่านกลับได้ไม่เกิน %2 ตัวอักษร")
            .arg(server.size())
            .arg(AccountSettings::LongestReadableText);
    }
    return {};
}

}  // namespace

void ACClnt01::OpenCompanyDatabase() {
    try {
        MainDb =
            db::OpenSiteDatabase(AccountSettings::ReadDatabaseConnection(), settings_.CommonPath);
        GateRs = MainDb->OpenRecordset(QStringLiteral("Gate"));
        settings_.DataPath = GateRs->Text(GateRs->FieldIndex(QStringLiteral("Path")));

        CompanyRs =
            MainDb->OpenRecordset(QStringLiteral("SELECT * FROM Company ORDER BY Company.ID"));
        ReadOrClose(*CompanyRs, [&] {
            const int id = CompanyRs->FieldIndex(QStringLiteral("ID"));
            const int name = CompanyRs->FieldIndex(QStringLiteral("Name"));
            while (!CompanyRs->Eof()) {
                cmb1->addItem(TextOrEmpty(*CompanyRs, id) + QLatin1Char(' ') +
                              TextOrEmpty(*CompanyRs, name));
                // The list only carries the entries: none is selected.
                cmb1->setCurrentIndex(-1);
                CompanyRs->MoveNext();
            }
        });
    } catch (const std::exception& failure) {
        // A database that could not be reached, or that gave no answer or stayed locked
        // until the program gave up waiting, has just kept the operator waiting: the users
        // list of the same start-up does not wait a second time. (A connection that broke
        // at once is tried again by the users list.)
        const int number = RuntimeError::From(failure).number();
        databaseUnreachable_ =
            !GateRs && (number == db::dberr::CantReach || number == db::dberr::RefusedUser ||
                        number == db::dberr::TookTooLong || number == db::dberr::Locked);
        ShowErrorBox(failure, ComPathTitle);
    }
}

void ACClnt01::SaveDatabaseSettings() {
    // A name the registry can't keep is refused before anything changes; the window stays
    // open for the operator to correct it.
    const QString server = txtip[1]->text();
    if (const QString refusal = ServerNameRefusal(server); !refusal.isEmpty()) {
        ShowBox(refusal, MsgInformation, RefusalTitle);
        txtip[1]->setFocus();
        return;
    }
    // Without the data location read at start-up there is nothing to store it in: said
    // before anything changes.
    if (!GateRs) {
        ShowErrorBox(RuntimeError(err::ObjectNotSet,
                                  "The data location could not be read when the program "
                                  "started (the message shown then says why), so nothing was "
                                  "saved. Put that right, then start the program again."),
                     ComPathTitle);
        return;
    }
    // Text the database cannot store as typed (the server's text has no NUL) is refused
    // like a server name the registry can't keep.
    const QString dataPath = txtip[0]->text();
    if (MainDb && !MainDb->StoresTextWhole(dataPath)) {
        ShowBox(QStringLiteral("บันทึกตำแหน่งข้อมูลไม่ได้: ข้อความมีอักขระ NUL "
                               "ซึ่งฐานข้อมูลบนเซิร์ฟเวอร์เก็บไม่ได้"),
                MsgInformation, RefusalTitle);
        txtip[0]->setFocus();
        return;
    }
    // A read-only database (a read-only file, a server that takes no writes) or a server
    // that can't be reached refuses the whole save before anything is changed, as a
    // read-only password file does.
    if (MainDb) {
        try {
            MainDb->CheckWritable();
        } catch (const std::exception& failure) {
            ShowErrorBox(failure, ComPathTitle);
            return;
        }
    }
    const QString previousDataPath = settings_.DataPath;
    settings_.DataPath = dataPath;
    try {
        GateRs->Edit();
        GateRs->SetField(QStringLiteral("Path"), settings_.DataPath);
        GateRs->Update();
    } catch (const db::OutcomeUnknown& failure) {
        // The location may have been stored: the server's name goes with it, and the box says
        // so, so that the next start shows both as the operator saved them, or the old
        // location with the new name, as the box warned.
        settings_.DataPath = previousDataPath;
        AccountSettings::SaveServerName(server);
        ShowErrorBox(
            RuntimeError(failure.number(), failure.description() + " The server's name was saved."),
            ComPathTitle);
        return;
    } catch (const std::exception& failure) {
        // The data location was not stored: say so and keep the window open, so that the
        // operator can try again; the settings record keeps the location read before.
        settings_.DataPath = previousDataPath;
        ShowErrorBox(failure, ComPathTitle);
        return;
    }
    // The server's name goes to the registry once the location is stored, so that a save
    // whose box says it failed has changed nothing. A failed registry write shows nothing
    // and does not stop the save.
    AccountSettings::SaveServerName(server);
    close();
}

}  // namespace tarnbeck
