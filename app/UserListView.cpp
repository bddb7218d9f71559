#include "app/UserListView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "app/SortIndicatorHeader.h"
#include "userlist/UserListModel.h"

namespace tarnbeck {

const QString UserListView::CopyCaption = QStringLiteral("คัดลอก");

UserListView::UserListView(QWidget* parent) : ReportView(parent) {
    UseColumnHeader(new SortIndicatorHeader(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    // The log-on order until the operator picks a column; a first click sorts ascending.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
}

userlist::UserListModel* UserListView::Users() const {
    return qobject_cast<userlist::UserListModel*>(model());
}

std::vector<int> UserListView::SelectedRows() const {
    std::vector<int> rows;
    if (model() == nullptr || selectionModel() == nullptr) {
        return rows;
    }
    // Ranges may overlap (Ctrl-clicks); mark each row once, then read them in order.
    std::vector<bool> selected(static_cast<std::size_t>(model()->rowCount(rootIndex())), false);
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            selected[static_cast<std::size_t>(row)] = true;
        }
    }
    for (std::size_t row = 0; row < selected.size(); ++row) {
        if (selected[row]) {
            rows.push_back(static_cast<int>(row));
        }
    }
    return rows;
}

void UserListView::CopySelection() {
    const userlist::UserListModel* users = Users();
    const std::vector<int> rows = SelectedRows();
    if (users == nullptr || rows.empty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(users->CopyText(rows));
}

bool UserListView::Typing() const {
    return !typed_.isEmpty() && typedAt_.isValid() &&
           typedAt_.elapsed() <= QApplication::keyboardInputInterval();
}

void UserListView::keyboardSearch(const QString& search) {
    const userlist::UserListModel* users = Users();
    if (users == nullptr || users->rowCount() == 0 || search.isEmpty()) {
        return;
    }
    const QModelIndex current = currentIndex();
    const int here = current.isValid() ? current.row() : 0;
    int from = here;
    if (Typing()) {
        typed_ += search;
    } else {
        typed_ = search;
        from = current.isValid() ? here + 1 : 0;  // a new search starts below the current row
    }
    typedAt_.start();
    QString wanted = typed_;
    if (typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size()) {
        wanted = typed_.back();
        from = here + 1;
    }
    const int row = users->FindNameStartingWith(wanted, from % users->rowCount());
    if (row >= 0) {
        setCurrentIndex(model()->index(row, userlist::ColName, rootIndex()));
    }
}

void UserListView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        CopySelection();
        event->accept();
        return;
    }
    // The context menu's keys: the Menu key, and Shift+F10 as on Windows.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        OpenContextMenu(CurrentRowMenuPoint());
        event->accept();
        return;
    }
    // A space inside a name being typed belongs to the name, not to the selection.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && Typing()) {
        keyboardSearch(event->text());
        event->accept();
        return;
    }
    ReportView::keyPressEvent(event);
}

// A menu asked for with the mouse opens at the pointer; one asked for from the keyboard at
// the current row, where the operator's eyes are.
void UserListView::contextMenuEvent(QContextMenuEvent* event) {
    OpenContextMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                : CurrentRowMenuPoint());
    event->accept();
}

void UserListView::OpenContextMenu(const QPoint& at) {
    QMenu menu(this);
    QAction* copy = menu.addAction(CopyCaption);
    copy->setEnabled(selectionModel() != nullptr && selectionModel()->hasSelection());
    connect(copy, &QAction::triggered, this, &UserListView::CopySelection);
    menu.exec(at);
}

// Below the start of the current row's name, the row scrolled into sight first; without a
// current row, the top left of the rows.
QPoint UserListView::CurrentRowMenuPoint() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || model() == nullptr) {
        return viewport()->mapToGlobal(QPoint(0, 0));
    }
    const QModelIndex name = model()->index(current.row(), userlist::ColName, rootIndex());
    scrollTo(name);
    const QRect cell = visualRect(name);
    const QRect rows = viewport()->rect();
    const QPoint at(std::clamp(cell.left(), rows.left(), rows.right()),
                    std::clamp(cell.bottom(), rows.top(), rows.bottom()));
    return viewport()->mapToGlobal(at);
}

}  // namespace tarnbeck
