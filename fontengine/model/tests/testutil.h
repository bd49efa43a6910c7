// Byte helpers shared by the engine model's tests.
#pragma once

#include "fontengine/base/streamhelpers.h"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace testutil {

// Takes ints so that values such as 0xFF can be written plainly; each keeps its low 8 bits.
inline std::string Bytes(std::initializer_list<int> aBytes) {
    std::string out;
    for (int b : aBytes)
        out += char(uint8_t(b));
    return out;
}

inline std::string Hex(const std::string& aBytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The casts below matter where char is signed: a byte from 0x80 up would otherwise give a
    // negative index. Bytes 0x0A and 0xFF become "0A FF".
    for (char c : aBytes) {
        if (!out.empty()) out += ' ';
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 15];
    }
    return out;
}

template <class F> std::string Written(F aWriter) {
    fontengine::TMemoryStream stream;
    aWriter(stream);
    return stream.AsBytes();
}

// Binary mode keeps line ends as stored. A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tests by opening, so an unreadable file counts as absent.
inline bool FileExists(const std::string& aPath) {
    return std::ifstream(aPath).good();
}

} // namespace testutil
