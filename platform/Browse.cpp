/*
 * Every Browse asks for a folder through one installed hook, or the file system's folder dialog
 * while none is set, then cuts the answer at its first NUL and gives it with native separators.
 */
#include "platform/Browse.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <utility>

namespace tarnbeck {
namespace {

FolderDialog& InstalledDialog() {
    // One hook shared by every Browse; empty until SetFolderDialogHook installs one.
    static FolderDialog dialog;
    return dialog;
}

}  // namespace

QString ShowFolderDialog(const QString& caption) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, QString(),
                                             QFileDialog::ShowDirsOnly);
}

FolderDialog SetFolderDialogHook(FolderDialog dialog) {
    // Handing back the previous hook lets a caller restore it afterwards.
    return std::exchange(InstalledDialog(), std::move(dialog));
}

QString Browse::BrowseForPath(const QString& DialogCaption) {
    const FolderDialog& hook = InstalledDialog();
    const QString chosen = hook ? hook(DialogCaption) : ShowFolderDialog(DialogCaption);
    return QDir::toNativeSeparators(TrimAtNull(chosen));
}

QString Browse::TrimAtNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

}  // namespace tarnbeck
