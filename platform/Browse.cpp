#include "platform/Browse.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace tarnbeck {

QString ShowFolderDialog(const QString& caption) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, QString(),
                                             QFileDialog::ShowDirsOnly);
}

QString Browse::BrowseForPath(const QString& DialogCaption) {
    const QString chosen = dialog_ ? dialog_(DialogCaption) : QString();
    return QDir::toNativeSeparators(TrimAtNull(chosen));
}

QString Browse::TrimAtNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

}  // namespace tarnbeck
