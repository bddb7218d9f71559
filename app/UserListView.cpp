#include "app/UserListView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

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
    // A space inside a name being typed belongs to the name, not to the selection.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && Typing()) {
        keyboardSearch(event->text());
        event->accept();
        return;
    }
    ReportView::keyPressEvent(event);
}

void UserListView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(CopyCaption);
    copy->setEnabled(selectionModel() != nullptr && selectionModel()->hasSelection());
    connect(copy, &QAction::triggered, this, &UserListView::CopySelection);
    menu.exec(event->globalPos());
    event->accept();
}

}  // namespace tarnbeck
