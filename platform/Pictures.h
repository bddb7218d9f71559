#pragma once

#include <QPixmap>
#include <QString>

namespace tarnbeck {

// Reads a picture file from disk (no caching). Throws RuntimeError 53 when the file is
// missing and 481 when it is not a readable picture.
QPixmap LoadPicture(const QString& fileName);

}  // namespace tarnbeck
