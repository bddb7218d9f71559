#pragma once

#include <QElapsedTimer>
#include <QString>
#include <vector>

#include "app/ReportView.h"

namespace tarnbeck {

namespace userlist {
class UserListModel;
}

// LV1, the list of logged-on users. Besides showing the rows it lets the operator sort by
// a column (a click on its header, a second click reverses), find a user by typing the
// start of the name, select rows with the mouse and the keyboard (Ctrl+A for all) and copy
// them (Ctrl+C, or the context menu's one entry, which the Menu key and Shift+F10 open at
// the current row) as a tab-separated table.
class UserListView : public ReportView {
    Q_OBJECT

  public:
    // The context menu's entry.
    static const QString CopyCaption;

    explicit UserListView(QWidget* parent = nullptr);

    // Puts the selected rows on the clipboard, the header row first, in the order shown;
    // with nothing selected the clipboard stays as it is.
    void CopySelection();
    // The selected rows as shown, top to bottom.
    std::vector<int> SelectedRows() const;

    // Type-ahead: moves to the next user whose name starts with what was typed; typing on
    // within the pause extends the text, the same letter again steps to the next match.
    void keyboardSearch(const QString& search) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void OpenContextMenu(const QPoint& at);
    QPoint CurrentRowMenuPoint();
    userlist::UserListModel* Users() const;
    bool Typing() const;

    QString typed_;
    QElapsedTimer typedAt_;
};

}  // namespace tarnbeck
