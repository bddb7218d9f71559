// The admin password file: the input is a new password (Windows-874 bytes, length in the
// first byte) and the file's content. When the file reads, Rewrite either throws
// RuntimeError and leaves the file byte for byte, or the file reads back with lines 1 and
// 3 to 7 as they were and line 2 deciphering to the new password.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "password/AdminPasswordFile.h"
#include "password/Codec.h"
#include "platform/AnsiText.h"
#include "platform/RuntimeError.h"

using namespace tarnbeck;
using tarnbeck::fuzz::Require;

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Bytes(const QByteArray& bytes) {
    return bytes.toStdString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::string typed = input.String(40);
    const std::string content = input.Rest();
    const std::string path = fuzz::ScratchFolder() + "/Adma.dat";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    const QString file = QString::fromStdString(path);
    const QString password =
        FromAnsi(QByteArray(typed.data(), static_cast<qsizetype>(typed.size())));

    admin_file::Lines lines;
    try {
        lines = admin_file::Read(file);
    } catch (const RuntimeError&) {
        return 0;
    }
    const admin_file::Lines before = lines;
    try {
        admin_file::Rewrite(Codec(), file, lines, password);
    } catch (const RuntimeError&) {
        Require(Contents(path) == content, "a refused rewrite leaves the file as it was");
        return 0;
    }
    const admin_file::Lines after = admin_file::Read(file);
    Require(after[0] == before[0], "line 1 (the key) stays");
    for (std::size_t k = 2; k < after.size(); ++k) {
        Require(after[k] == before[k], "lines 3 to 7 stay");
    }
    Require(Codec().Decode(Bytes(after[1]), Bytes(after[0])) == Bytes(ToAnsi(password)),
            "line 2 deciphers to the new password");
    return 0;
}
