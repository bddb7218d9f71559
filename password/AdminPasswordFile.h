#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace tarnbeck {

class Codec;

// The administrator password file, Adma.dat: Windows-874 text lines ending in CR LF.
// Line 1 is the cipher key (decimal digits), line 2 the password enciphered with it,
// lines 3 to 7 are other programs' settings carried over unchanged, and line 8 is the end
// marker "EOF" enciphered with the key. Lines 1 to 7 are what is read.
namespace admin_file {

inline constexpr int StoredLines = 7;
using Lines = std::array<QByteArray, StoredLines>;

// The plain text of the end marker.
inline const QByteArray EndMarkerText = QByteArrayLiteral("EOF");

// Reads lines 1 to 7; what follows is ignored. Throws RuntimeError (53 missing file,
// 62 fewer than seven lines, 70/75/76 when it can't be opened), whose description ends
// with ": " and the file's path.
Lines Read(const QString& path);

// Whether `oldPassword`, in the code page, is exactly the stored password (line 2
// deciphered with the key on line 1). Throws the cipher's RuntimeError (13, 5).
bool PasswordMatches(const Codec& codec, const Lines& lines, const QString& oldPassword);

// Writes the file anew with `newPassword` enciphered in line 2 and `endMarker`
// enciphered in line 8. Both are enciphered before the file is touched, and the file is
// replaced atomically, so any failure (cipher 13/5/6, file 70/75/76, these naming the file
// as Read does) leaves it byte for byte as it was. A password with a character the code page can't
// hold is refused (5). On success line 2 of `lines` holds the newly enciphered password.
void Rewrite(const Codec& codec, const QString& path, Lines& lines, const QString& newPassword,
             const QByteArray& endMarker = EndMarkerText);

}  // namespace admin_file

}  // namespace tarnbeck
