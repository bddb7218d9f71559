#pragma once

#include <QString>
#include <functional>

namespace tarnbeck {

// The folder picker: only folders of the file system can be chosen.
class Browse {
  public:
    // Shows the picker titled `DialogCaption`; gives the chosen folder's full path, or the
    // empty text when the operator cancels.
    QString BrowseForPath(const QString& DialogCaption);

  private:
    static QString TrimAtNull(const QString& text);
};

// Replaces the picker (tests answer it instead of a person); an empty hook restores the
// real dialog. Gives the hook installed before.
using FolderPickerHook = std::function<QString(const QString& caption)>;
FolderPickerHook SetFolderPickerHook(FolderPickerHook hook);

}  // namespace tarnbeck
