// The hive's byte forms and text: any input either fails to decode or parse, or
//  - encodes back to the same bytes and, unchanged, serializes back to the same text;
//  - written afresh, parses to the same keys and values, and writes afresh to the same text;
//  - after a change by the program (a Thai text set, a key added) still encodes in its form
//    and parses, with the change in it and every other value as it was.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "fuzz/FuzzSupport.h"
#include "platform/HiveEncoding.h"
#include "platform/RegistryHive.h"

namespace {

using namespace tarnbeck::reghive;
using tarnbeck::fuzz::Require;

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

using Contents = std::map<std::string, std::tuple<std::uint32_t, std::string, bool>>;

// Every key (as a folded path) and value (folded path, NUL, folded name) of the hive.
void Collect(const Key& key, const std::string& path, Contents& out) {
    out[path] = {};
    for (const Value& value : key.values()) {
        out[path + '\0' + Folded(value.name)] = {value.type, value.data, value.quoted};
    }
    for (const auto& child : key.children()) {
        Collect(*child, path + "\\" + Folded(child->name()), out);
    }
}

Contents Collect(const Hive& hive) {
    Contents out;
    for (const Key& root : hive.roots) {
        Collect(root, root.name(), out);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FileEncoding encoding;
    std::string text;
    if (!DecodeHiveFile(bytes, encoding, text)) {
        return 0;
    }
    std::string encoded;
    Require(EncodeHiveFile(text, encoding, encoded) && encoded == bytes,
            "a decoded file encodes back to its bytes");
    Hive hive;
    if (!ParseHive(text, hive)) {
        return 0;
    }
    Require(text.empty() || SerializeHive(hive) == text, "an unchanged hive writes back its text");

    const std::string fresh = SerializeHiveAfresh(hive);
    Hive reread;
    Require(ParseHive(fresh, reread), "a hive written afresh parses");
    const Contents before = Collect(hive);
    Require(Collect(reread) == before, "a hive written afresh holds the same keys and values");
    Require(SerializeHiveAfresh(reread) == fresh, "writing afresh is stable");

    // The program's kind of change: a text in the first key that has a section or values,
    // and a new key below it.
    Key* target = &hive.Root(tarnbeck::HKEY_CURRENT_USER_HANDLE);
    std::string path = Folded(target->name());
    if (!target->children().empty()) {
        target = target->children().front().get();
        path += "\\" + Folded(target->name());
    }
    target->SetText("Fuzz", "ทดสอบ \"x\" \\");
    bool created = false;
    target->ChildOrNew("Fuzz New", created).SetText("", "y");
    const std::string changed = SerializeHive(hive);
    Require(EncodeHiveFile(changed, encoding, encoded), "a changed hive keeps its form");
    Hive after;
    Require(ParseHive(changed, after), "a changed hive parses");
    Contents expected = before;
    expected[path + '\0' + "FUZZ"] = {kRegSz, "ทดสอบ \"x\" \\", true};
    expected[path + "\\FUZZ NEW"] = {};
    expected[path + "\\FUZZ NEW" + '\0'] = {kRegSz, "y", true};
    Require(Collect(after) == expected, "a change changes nothing else");
    return 0;
}
