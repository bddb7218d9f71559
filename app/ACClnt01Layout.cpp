// The window's fixed layout: three tab buttons over three stacked pages, in twips.

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>

#include "app/ACClnt01.h"
#include "app/PictureBox.h"
#include "app/TabButton.h"
#include "app/UserListView.h"
#include "app/WindowStyle.h"

namespace tarnbeck {
namespace {

// Every layout number in this file is in twips, and Twips turns each into pixels here; for
// example, each page lies at 45, 315 and is 6495 by 3500 twips.
void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

// Captions double as accessible names; a tooltip, when there is one, is the better name.
void Describe(QWidget* widget, const QString& objectName, const QString& tooltip,
              const QString& accessibleName) {
    widget->setObjectName(objectName);
    if (!tooltip.isEmpty()) {
        widget->setToolTip(tooltip);
    }
    // With no caption given, the tooltip becomes the accessible name. With neither, the accessible
    // name is set empty.
    widget->setAccessibleName(accessibleName.isEmpty() ? tooltip : accessibleName);
}

// A save picture button as designed: the save symbol and the pointing-hand cursor.
PictureBox* MakeSaveButton(QWidget* page, int index) {
    // Both save buttons sit at the same place on their own pages, 5760, 180. The hand cursor's hot
    // spot is 5 pixels in from its left edge, on its top row.
    auto* button = new PictureBox(page);
    Describe(button, QStringLiteral("PicCtrl(%1)").arg(index), {}, QStringLiteral("Save"));
    button->setPixmap(QPixmap(QStringLiteral(":/save.jpg")));
    button->setCursor(QCursor(QPixmap(QStringLiteral(":/hand.png")), 5, 0));
    Place(button, 5760, 180, 675, 675);
    return button;
}

QLabel* MakeLabel(QWidget* page, int index, const QString& caption, const QString& tooltip) {
    auto* label = new QLabel(caption, page);
    Describe(label, QStringLiteral("lbl(%1)").arg(index), tooltip, caption);
    return label;
}

QLineEdit* MakeTextBox(QWidget* page, int index, const QString& accessibleName) {
    auto* box = new QLineEdit(page);
    Describe(box, QStringLiteral("txtip(%1)").arg(index), {}, accessibleName);
    box->setMaxLength(32767);
    return box;
}

}  // namespace

void ACClnt01::CreateControls() {
    const QStringList tabCaptions{QStringLiteral("ฐานข้อมูล"), QStringLiteral("ผู้ใช้งาน"),
                                  QStringLiteral("เปลี่ยนรหัส Admin")};
    const QStringList tabTooltips{QStringLiteral("Database"), QStringLiteral("Logon User"), {}};
    // The pages are made before the tab buttons so that the tabs start above them in the stacking
    // order. All three pages share one rectangle, so only the front one shows. Mouse tracking lets
    // moves over a page reach the event filter with no button held, which is how a lit picture
    // button goes dark.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QFrame(this);
        page->setFrameShape(QFrame::StyledPanel);
        page->setMouseTracking(true);
        Describe(page, QStringLiteral("FM1(%1)").arg(i), {}, tabCaptions[i]);
        Place(page, 45, 315, 6495, 3500);
        FM1[size_t(i)] = page;
    }
    for (int i = 0; i < 3; ++i) {
        auto* tab = new TabButton(tabCaptions[i], this);
        Describe(tab, QStringLiteral("cmdTab(%1)").arg(i), tabTooltips[i], tabCaptions[i]);
        // The tabs are 1440 twips apart but 1455 wide, so neighbours overlap by 15 twips (left
        // edges at 45, 1485 and 2925). Their bottoms, at 425, reach 110 twips down over the pages.
        Place(tab, 45 + 1440 * i, 45, 1455, 380);
        cmdTab[size_t(i)] = tab;
    }
    // These fill cmdTab's neighbours in FM1, txtip, lbl and PicCtrl, which SetTabOrder and
    // InstallKeyPreview then read. Those must run after this.
    CreateDatabasePage();
    CreateUsersPage();
    CreatePasswordPage();
}

void ACClnt01::CreateDatabasePage() {
    QFrame* page = FM1[0];
    lbl[0] = MakeLabel(page, 0, QStringLiteral("ตำแหน่งข้อมูล:"), QStringLiteral("Location:"));
    Place(lbl[0], 540, 540, 1635, 285);
    txtip[0] = MakeTextBox(page, 0, QStringLiteral("Location:"));
    Place(txtip[0], 540, 855, 4515, 315);

    cmdBrowse = new QPushButton(QStringLiteral("..."), page);
    Describe(cmdBrowse, QStringLiteral("cmdBrowse"), {}, QStringLiteral("Browse for folder"));
    QFont browseFont = cmdBrowse->font();
    browseFont.setPointSizeF(8.25);
    browseFont.setBold(true);
    cmdBrowse->setFont(browseFont);
    Place(cmdBrowse, 5085, 855, 420, 330);
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });

    Line1 = new QFrame(page);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    // This geometry is in pixels, not twips: a 2-pixel line whose top is one pixel above 1755
    // twips.
    Line1->setGeometry(0, Twips(1755) - 1, Twips(6480), 2);

    lbl[1] = MakeLabel(page, 1, QStringLiteral("ชื่อ Server:"), QStringLiteral("Server's name:"));
    Place(lbl[1], 540, 2160, 1635, 285);
    txtip[1] = MakeTextBox(page, 1, QStringLiteral("Server's name:"));
    Place(txtip[1], 540, 2475, 3480, 315);

    cmb1 = new QComboBox(page);
    Describe(cmb1, QStringLiteral("cmb1"), {}, QStringLiteral("Companies"));
    // The company list lies exactly under the server's name box, hidden and lowered.
    // OpenCompanyDatabase still fills it, and SetTabOrder keeps it out of focus.
    Place(cmb1, 540, 2475, 3750, 330);
    cmb1->setVisible(false);
    cmb1->lower();

    // Index 1 is the SaveDatabase action. Index 0 stays hidden and never takes focus, since
    // clicking it does nothing.
    PicCtrl[1] = MakeSaveButton(page, 1);
    PicCtrl[0] = new PictureBox(page);
    Describe(PicCtrl[0], QStringLiteral("PicCtrl(0)"), {}, QStringLiteral("Unused"));
    Place(PicCtrl[0], 5760, 1845, 675, 675);
    PicCtrl[0]->setVisible(false);
}

void ACClnt01::CreateUsersPage() {
    QFrame* page = FM1[1];
    LV1 = new UserListView(page);
    Describe(LV1, QStringLiteral("LV1"), {}, QStringLiteral("Logon User"));
    LV1->horizontalHeader()->setStretchLastSection(false);
    LV1->horizontalHeader()->setSectionsMovable(false);
    Place(LV1, 45, 135, 6405, 3000);

    lbl[2] = MakeLabel(page, 2, QStringLiteral("กด F5 เพื่อ refresh"),
                       QStringLiteral("press F5 to refresh"));
    Place(lbl[2], 135, 3240, 6270, 240);
}

void ACClnt01::CreatePasswordPage() {
    QFrame* page = FM1[2];
    // Over the application's own style: without a base a proxy style takes the desktop's,
    // which QT_STYLE_OVERRIDE and platform themes choose.
    auto* bulletStyle =
        new BulletPasswordStyle(QStyleFactory::create(QApplication::style()->name()));
    // QWidget::setStyle does not take ownership of the style, so the window owns it. The three
    // password boxes share this one style object.
    bulletStyle->setParent(this);
    QFont boxFont(QStringLiteral("Tahoma"), 9, QFont::Bold);

    // Each row pairs a label with its box: labels 4 to 6 go with text boxes 2 to 4, both placed at
    // the row's top.
    struct Row {
        int label;
        int box;
        int top;
        QString caption;
        QString name;
    };
    const Row rows[] = {
        {4, 2, 1125, QStringLiteral("รหัสเดิม"), QStringLiteral("Old password")},
        {5, 3, 1710, QStringLiteral("รหัสใหม่"), QStringLiteral("New password")},
        {6, 4, 2115, QStringLiteral("ยืนยันรหัสใหม่"), QStringLiteral("Confirm the new password")},
    };
    for (const Row& row : rows) {
        lbl[size_t(row.label)] = MakeLabel(page, row.label, row.caption, {});
        Place(lbl[size_t(row.label)], 1395, row.top, 1140, 330);
        QLineEdit* box = MakeTextBox(page, row.box, row.name);
        box->setEchoMode(QLineEdit::Password);
        box->setStyle(bulletStyle);
        box->setFont(boxFont);
        Place(box, 2610, row.top, 2400, 330);
        txtip[size_t(row.box)] = box;
    }
    lbl[3] = MakeLabel(page, 3,
                       QStringLiteral("ใส่รหัสเดิม, รหัสใหม่ และ ยืนยันรหัสใหม่  เรียบร้อยแล้วกดปุ่ม บันทึก"), {});
    Place(lbl[3], 135, 3240, 6270, 240);

    PicCtrl[2] = MakeSaveButton(page, 2);
}

// The order runs through all three pages and wraps from the last save button back to the first
// tab. Focus landing on a control of a covered page brings that page forward in the event filter.
void ACClnt01::SetTabOrder() {
    const QList<QWidget*> order{cmdTab[0], txtip[0],  txtip[1], PicCtrl[1], cmdTab[1], LV1,
                                cmdBrowse, cmdTab[2], txtip[2], txtip[3],   txtip[4],  PicCtrl[2]};
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
    QWidget::setTabOrder(order.last(), order.first());
    cmb1->setFocusPolicy(Qt::NoFocus);
    PicCtrl[0]->setFocusPolicy(Qt::NoFocus);
}

// Brings a page to the front, then every tab button over the pages from left to right, and
// the selected tab over its neighbours, which is the one checked.
void ACClnt01::cmdTab_GotFocus(std::int16_t Index) {
    // Any index outside 0 to 2 is ignored, for example the -1 the event filter gives for a control
    // that is not a tab.
    if (Index < 0 || Index > 2) {
        return;
    }
    // The page goes up first, then all tabs above it. The chosen tab goes last, so it covers the
    // 15-twip overlaps with its neighbours.
    FM1[size_t(Index)]->raise();
    for (QPushButton* tab : cmdTab) {
        tab->raise();
    }
    cmdTab[size_t(Index)]->raise();
    for (std::size_t i = 0; i < cmdTab.size(); ++i) {
        cmdTab[i]->setChecked(i == std::size_t(Index));
    }
}

// The page that lies in front of the other two: the last of them in the stacking order.
std::int16_t ACClnt01::FrontPage() const {
    // children() lists siblings from bottom to top, so the page found latest in it is the one
    // shown. For example, after cmdTab_GotFocus(1), FM1[1] sits later in the list than the other
    // two pages. The result is -1 only when no page is a child of the window.
    std::int16_t front = -1;
    qsizetype highest = -1;
    const QObjectList& stack = children();
    for (std::size_t i = 0; i < FM1.size(); ++i) {
        if (const qsizetype at = stack.indexOf(FM1[i]); at > highest) {
            highest = at;
            front = std::int16_t(i);
        }
    }
    return front;
}

// Brings the page that holds `control` to the front, as its tab button does, unless it is
// there already.
void ACClnt01::ShowPageOf(const QWidget* control) {
    // Controls outside every page, such as the tab buttons, change nothing. The check keeps a page
    // already in front from being raised again.
    for (std::size_t i = 0; i < FM1.size(); ++i) {
        if (FM1[i]->isAncestorOf(control)) {
            if (FrontPage() != std::int16_t(i)) {
                cmdTab_GotFocus(std::int16_t(i));
            }
            return;
        }
    }
}

// The window has a fixed size, so nothing is laid out again when resizeEvent calls this.
void ACClnt01::Form_Resize() {}

}  // namespace tarnbeck
