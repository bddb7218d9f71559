#include "Browse.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <utility>

namespace tarnbeck {
namespace {

FolderPickerHook& InstalledHook() {
    static FolderPickerHook hook;
    return hook;
}

}  // namespace

QString Browse::BrowseForPath(const QString& DialogCaption) {
    QString chosen;
    if (const auto& hook = InstalledHook()) {
        chosen = hook(DialogCaption);
    } else {
        chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), DialogCaption,
                                                   QString(), QFileDialog::ShowDirsOnly);
    }
    return QDir::toNativeSeparators(TrimAtNull(chosen));
}

QString Browse::TrimAtNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

FolderPickerHook SetFolderPickerHook(FolderPickerHook hook) {
    return std::exchange(InstalledHook(), std::move(hook));
}

}  // namespace tarnbeck
