#pragma once

#include <QString>
#include <functional>
#include <utility>

namespace tarnbeck {

// Asks the operator for a folder: gives its path, or the empty text when cancelled.
using FolderDialog = std::function<QString(const QString& caption)>;

// The file system's folder dialog (only folders can be chosen), parented to the active
// window.
QString ShowFolderDialog(const QString& caption);

// The folder picker: only folders of the file system can be chosen.
class Browse {
  public:
    explicit Browse(FolderDialog dialog = &ShowFolderDialog) : dialog_(std::move(dialog)) {}

    // Shows the picker titled `DialogCaption`; gives the chosen folder's full path, or the
    // empty text when the operator cancels.
    QString BrowseForPath(const QString& DialogCaption);

  private:
    static QString TrimAtNull(const QString& text);

    FolderDialog dialog_;
};

}  // namespace tarnbeck
