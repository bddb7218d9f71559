#pragma once

#include <QString>
#include <functional>

namespace tarnbeck {

// Asks the operator for a folder: gives its path, or the empty text when cancelled.
using FolderDialog = std::function<QString(const QString& caption)>;

// The file system's folder dialog (only folders can be chosen), parented to the active
// window.
QString ShowFolderDialog(const QString& caption);

// The one way the program asks for a folder: replaces the dialog that every Browse shows
// (tests answer it instead of a person); an empty one restores ShowFolderDialog. Gives the
// one installed before.
FolderDialog SetFolderDialogHook(FolderDialog dialog);

// The folder picker: only folders of the file system can be chosen.
class Browse {
  public:
    // Shows the picker titled `DialogCaption`; gives the chosen folder's full path, or the
    // empty text when the operator cancels.
    QString BrowseForPath(const QString& DialogCaption);

  private:
    static QString TrimAtNull(const QString& text);
};

}  // namespace tarnbeck
