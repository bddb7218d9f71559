// The Admin-password page's action: check the old password against Adma.dat and write
// the new one, enciphered with the key the file carries.

#include <QLineEdit>
#include <algorithm>
#include <exception>

#include "app/ACClnt01.h"
#include "password/AdminPasswordFile.h"
#include "password/Codec.h"
#include "platform/AnsiText.h"
#include "platform/Messages.h"

namespace tarnbeck {

namespace {

const QString RefusalTitle = QStringLiteral("ข้อความ");
const QString ErrorTitle = QStringLiteral("Error messege  [Admin password change]");

// Removes leading and trailing spaces (code 32 only; tabs and other blanks stay).
QString TrimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && text[last - 1] == QLatin1Char(' ')) {
        --last;
    }
    return text.mid(first, last - first);
}

bool HoldsControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

void ACClnt01::ChangeAdminPassword() {
    try {
        txtip[3]->setText(TrimSpaces(txtip[3]->text()));
        txtip[4]->setText(TrimSpaces(txtip[4]->text()));

        if (txtip[3]->text().isEmpty()) {
            ShowBox(QStringLiteral("กรุณาป้อนรหัสใหม่"), MsgInformation, RefusalTitle);
            txtip[3]->setFocus();
            return;
        }
        if (txtip[4]->text() != txtip[3]->text()) {
            ShowBox(QStringLiteral("รหัสใหม่ไม่ตรงกับรหัสที่ยืนยัน"), MsgInformation, RefusalTitle);
            txtip[3]->clear();
            txtip[4]->clear();
            txtip[3]->setFocus();
            return;
        }

        // A control character can't be typed and can't be seen behind the mask; enciphered,
        // some become line breaks that would break the file's lines. Refused before the file
        // is touched.
        if (HoldsControlCharacter(txtip[3]->text())) {
            ShowBox(QStringLiteral("รหัสใหม่มีอักขระควบคุมที่ใช้ไม่ได้"), MsgInformation, RefusalTitle);
            txtip[3]->clear();
            txtip[4]->clear();
            txtip[3]->setFocus();
            return;
        }

        // Adma.dat is Thai code page text: a character outside it (an emoji, "é") could be
        // stored only as "?", and the password typed later would never match again.
        if (!FitsAnsi(txtip[3]->text())) {
            ShowBox(QStringLiteral("รหัสใหม่มีอักขระที่ใช้ไม่ได้ "
                                   "ใช้ได้เฉพาะอักษรไทย อักษรอังกฤษ ตัวเลข และเครื่องหมายทั่วไป"),
                    MsgInformation, RefusalTitle);
            txtip[3]->clear();
            txtip[4]->clear();
            txtip[3]->setFocus();
            return;
        }

        if (!codec_) {
            codec_ = std::make_unique<Codec>();
        }
        AdminLines = admin_file::Read(settings_.AdminFile);
        if (!admin_file::PasswordMatches(*codec_, AdminLines, txtip[2]->text())) {
            ShowBox(QStringLiteral("รหัสเดิมไม่ถูกต้อง"), MsgInformation, RefusalTitle);
            txtip[2]->clear();
            txtip[2]->setFocus();
            return;
        }

        admin_file::Rewrite(*codec_, settings_.AdminFile, AdminLines, txtip[3]->text());

        txtip[2]->clear();
        txtip[3]->clear();
        txtip[4]->clear();
    } catch (const std::exception& failure) {
        ShowErrorBox(failure, ErrorTitle);
    }
}

}  // namespace tarnbeck
