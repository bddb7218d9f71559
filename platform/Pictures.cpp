/*
 * Loads a picture on each call; a missing or non-regular path throws FileNotFound before any read,
 * and an undecodable file throws InvalidPicture.
 */
#include "platform/Pictures.h"

#include <QFileInfo>
#include <QImageReader>

#include "platform/RuntimeError.h"

namespace tarnbeck {

QPixmap LoadPicture(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        throw RuntimeError(err::FileNotFound);
    }
    QImageReader reader(fileName);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw RuntimeError(err::InvalidPicture);
    }
    return QPixmap::fromImage(image);
}

}  // namespace tarnbeck
