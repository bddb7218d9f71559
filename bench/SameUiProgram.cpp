// The baseline of the whole-process figures: a minimal Qt program that shows the same
// window contents as the real one without any of its logic (the same Thai captions and
// fonts, controls, colours, skin and resource pictures, and the users list's headers over
// an empty list), opens the same file with the same key, runs the same users query and
// steps every row, keeping nothing. No registry, no settings, no model of its own.
// Usage: tarnbeck_bench_sameui DATABASE_FILE COMMON_FOLDER [--refreshes K]
// (K more runs of the query after the first frame, as the real program's F5 presses).

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/FirstFrame.h"

namespace {

int Twips(int twips) {
    return (twips * 2 + 15) / 30;
}

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

void Colour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Steps every row of the users query, reading the three texts; gives the rows read.
long RunUsersQuery(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    long rows = 0;
    if (sqlite3_prepare_v2(db, "SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon", -1,
                           &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows += sqlite3_column_text(stmt, 1) != nullptr &&
                            sqlite3_column_text(stmt, 2) != nullptr &&
                            sqlite3_column_text(stmt, 3) != nullptr
                        ? 1
                        : 0;
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

// A save picture button as the real window makes it (the resource picture and the hand
// cursor), then showing the skin's picture.
QLabel* SaveButton(QWidget* page, const QString& skinPicture) {
    auto* picture = new QLabel(page);
    picture->setPixmap(QPixmap(QStringLiteral(":/save.jpg")));
    picture->setAlignment(Qt::AlignCenter);
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->setCursor(QCursor(QPixmap(QStringLiteral(":/hand.png")), 5, 0));
    Place(picture, 5760, 180, 675, 675);
    picture->setPixmap(QPixmap(skinPicture));
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc < 3) {
        std::fputs("usage: tarnbeck_bench_sameui DATABASE_FILE COMMON_FOLDER [--refreshes K]\n",
                   stderr);
        return 2;
    }
    const int refreshes =
        argc > 4 && std::strcmp(argv[3], "--refreshes") == 0 ? std::atoi(argv[4]) : 0;
    const QString skin = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/Skin/Msgbox/");

    QWidget window(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Kavenda Utility"));
    window.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    window.setFixedSize(Twips(6585), Twips(3840));
    QFont dialogFont = window.font();
    dialogFont.setPointSizeF(8.25);
    window.setFont(dialogFont);
    const QColor colour(0x99, 0xb8, 0xf9);
    Colour(&window, colour);

    const QStringList tabs{QStringLiteral("ฐานข้อมูล"), QStringLiteral("ผู้ใช้งาน"),
                           QStringLiteral("เปลี่ยนรหัส Admin")};
    QFrame* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QFrame(&window);
        pages[i]->setFrameShape(QFrame::StyledPanel);
        Place(pages[i], 45, 315, 6495, 3500);
        Colour(pages[i], colour);
    }
    for (int i = 0; i < 3; ++i) {
        auto* tab = new QPushButton(tabs[i], &window);
        Place(tab, 45 + 1440 * i, 45, 1455, 380);
        Colour(tab, colour);
    }

    // Database page.
    Place(new QLabel(QStringLiteral("ตำแหน่งข้อมูล:"), pages[0]), 540, 540, 1635, 285);
    Place(new QLineEdit(pages[0]), 540, 855, 4515, 315);
    auto* browse = new QPushButton(QStringLiteral("..."), pages[0]);
    QFont browseFont = dialogFont;
    browseFont.setBold(true);
    browse->setFont(browseFont);
    Place(browse, 5085, 855, 420, 330);
    Colour(browse, colour);
    auto* line = new QFrame(pages[0]);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, Twips(1755) - 1, Twips(6480), 2);
    Place(new QLabel(QStringLiteral("ชื่อ Server:"), pages[0]), 540, 2160, 1635, 285);
    Place(new QLineEdit(pages[0]), 540, 2475, 3480, 315);
    auto* companies = new QComboBox(pages[0]);
    Place(companies, 540, 2475, 3750, 330);
    companies->setVisible(false);
    SaveButton(pages[0], skin + QStringLiteral("BtnMsg20.jpg"));
    auto* unused = new QLabel(pages[0]);
    unused->setPixmap(QPixmap(skin + QStringLiteral("BtnMsg10.jpg")));
    Place(unused, 5760, 1845, 675, 675);
    unused->setVisible(false);

    // Users page: the list's six headers over no rows.
    QStandardItemModel headers(0, 6);
    headers.setHorizontalHeaderLabels({QString(), QStringLiteral("ลำดับ"), QStringLiteral("ชื่อผู้ใช้"),
                                       QStringLiteral("วันที่"), QStringLiteral("เวลา"),
                                       QStringLiteral("ชื่อเครื่อง")});
    auto* list = new QTableView(pages[1]);
    list->setModel(&headers);
    list->setShowGrid(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(false);
    list->horizontalHeader()->setMinimumSectionSize(0);
    const int widths[] = {0, 40, 100, 80, 73, 120};
    for (int c = 0; c < 6; ++c) {
        list->horizontalHeader()->resizeSection(c, widths[c]);
    }
    Place(list, 45, 135, 6405, 3000);
    Place(new QLabel(QStringLiteral("กด F5 เพื่อ refresh"), pages[1]), 135, 3240, 6270, 240);

    // Password page.
    const QFont boxFont(QStringLiteral("Tahoma"), 9, QFont::Bold);
    const QStringList captions{QStringLiteral("รหัสเดิม"), QStringLiteral("รหัสใหม่"),
                               QStringLiteral("ยืนยันรหัสใหม่")};
    const int tops[] = {1125, 1710, 2115};
    for (int i = 0; i < 3; ++i) {
        Place(new QLabel(captions[i], pages[2]), 1395, tops[i], 1140, 330);
        auto* box = new QLineEdit(pages[2]);
        box->setEchoMode(QLineEdit::Password);
        box->setFont(boxFont);
        Place(box, 2610, tops[i], 2400, 330);
    }
    Place(new QLabel(QStringLiteral("ใส่รหัสเดิม, รหัสใหม่ และ ยืนยันรหัสใหม่  เรียบร้อยแล้วกดปุ่ม บันทึก"),
                     pages[2]),
          135, 3240, 6270, 240);
    SaveButton(pages[2], skin + QStringLiteral("BtnMsg20.jpg"));
    pages[0]->raise();

    // The same file, key and query.
    sqlite3* db = nullptr;
    long rows = 0;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_key(db, "qhtwKLD", 7) == SQLITE_OK) {
        rows = RunUsersQuery(db);
    }
    std::fprintf(stderr, "rows read: %ld\n", rows);

    tarnbeck::bench::FirstFrameReporter reporter([db, refreshes] {
        for (int i = 0; i < refreshes; ++i) {
            RunUsersQuery(db);
        }
    });
    window.installEventFilter(&reporter);
    window.show();
    const int result = app.exec();
    sqlite3_close(db);
    return result;
}
