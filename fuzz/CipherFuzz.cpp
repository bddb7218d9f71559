// The Codec cipher. The input is a key (its length in the first byte) and a text:
//  - Decode and UsrDecode never fault on any text and key; they throw RuntimeError or
//    give a text of the input's length;
//  - whenever Encode (or UsrEncode) succeeds, Decode (UsrDecode) gives the text back.

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "password/Codec.h"
#include "platform/RuntimeError.h"

using tarnbeck::Codec;
using tarnbeck::RuntimeError;
using tarnbeck::fuzz::Require;

namespace {

template <typename Fn>
bool Try(Fn&& fn, std::string& out) {
    try {
        out = fn();
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarnbeck::fuzz::InputReader input(data, size);
    const std::string key = input.String(64);
    std::string text = input.Rest();
    if (text.size() > Codec::MaxLength + 2) {
        text.resize(Codec::MaxLength + 2);
    }
    const Codec codec;
    std::string out;
    if (Try([&] { return codec.Decode(text, key); }, out)) {
        Require(out.size() == text.size(), "Decode keeps the length");
    }
    if (Try([&] { return codec.UsrDecode(text); }, out)) {
        Require(out.size() == text.size(), "UsrDecode keeps the length");
    }
    std::string enciphered;
    if (Try([&] { return codec.Encode(text, key); }, enciphered)) {
        Require(Try([&] { return codec.Decode(enciphered, key); }, out) && out == text,
                "Decode undoes Encode");
    }
    if (Try([&] { return codec.UsrEncode(text); }, enciphered)) {
        Require(Try([&] { return codec.UsrDecode(enciphered); }, out) && out == text,
                "UsrDecode undoes UsrEncode");
    }
    return 0;
}
