#include "password/AdminPasswordFile.h"

#include <vector>

#include "password/Codec.h"
#include "platform/AnsiText.h"
#include "platform/RuntimeError.h"
#include "platform/TextFile.h"

namespace tarnbeck::admin_file {

namespace {

std::string Bytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

QByteArray FromBytes(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Runs a file operation; its failure names the file, so that the box says which one.
template <typename Fn>
auto NamingTheFile(const QString& path, Fn&& operation) {
    try {
        return operation();
    } catch (const RuntimeError& failure) {
        throw RuntimeError(failure.number(), failure.description() + ": " + path.toStdString());
    }
}

}  // namespace

Lines Read(const QString& path) {
    const std::vector<QByteArray> read =
        NamingTheFile(path, [&] { return ReadTextLines(path, StoredLines); });
    Lines lines;
    for (int k = 0; k < StoredLines; ++k) {
        lines[static_cast<std::size_t>(k)] = read[static_cast<std::size_t>(k)];
    }
    return lines;
}

bool PasswordMatches(const Codec& codec, const Lines& lines, const QString& oldPassword) {
    const std::string stored = codec.Decode(Bytes(lines[1]), Bytes(lines[0]));
    // A typed character the code page can't hold would turn into "?" and match a stored
    // "?": the comparison must be exact.
    return FitsAnsi(oldPassword) && FromBytes(stored) == ToAnsi(oldPassword);
}

void Rewrite(const Codec& codec, const QString& path, Lines& lines, const QString& newPassword,
             const QByteArray& endMarker) {
    // A character the code page can't hold would be stored as "?", and the password
    // typed later would never match it again.
    if (!FitsAnsi(newPassword)) {
        throw RuntimeError(err::InvalidArgument);
    }
    const std::string key = Bytes(lines[0]);
    const QByteArray password = FromBytes(codec.Encode(Bytes(ToAnsi(newPassword)), key));
    const QByteArray marker = FromBytes(codec.Encode(Bytes(endMarker), key));

    std::vector<QByteArray> content(lines.begin(), lines.end());
    content[1] = password;
    content.push_back(marker);
    NamingTheFile(path, [&] { ReplaceTextFile(path, content); });
    lines[1] = password;
}

}  // namespace tarnbeck::admin_file
