#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace tarnbeck {

// Reads the first `count` lines of a text file as raw bytes; a line ends at CR, CRLF or
// LF, which is not part of it. Throws RuntimeError: 53 when the file is missing, 62 when
// it has fewer lines, 70/75/76 when it can't be read.
std::vector<QByteArray> ReadTextLines(const QString& path, int count);

// Replaces the whole file with `lines`, each followed by CR LF, atomically: a temporary
// file in the same folder is written, flushed to disk and renamed over the old one, which
// keeps its permission bits. On failure the old file is left as it was. Throws
// RuntimeError (70, 75, 76; 5 when a line holds CR or LF, before anything is written).
void ReplaceTextFile(const QString& path, const std::vector<QByteArray>& lines);

}  // namespace tarnbeck
