// Helpers of the character-map tests: font files, their tables and big-endian byte building.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace charmaptest {

inline std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

inline uint32_t Be(const std::string& aBytes, size_t aAt, int aSize) {
    uint32_t v = 0;
    for (int i = 0; i < aSize; ++i)
        v = v << 8 | uint8_t(aBytes.at(aAt + i));
    return v;
}

// The bytes of one table of an sfnt file or of face aFace of a collection; empty when absent.
inline std::string TableBytes(const std::string& aFont, const std::string& aTag, int aFace = 0) {
    if (aFont.size() < 12) return {};
    size_t dir = 0;
    if (aFont.compare(0, 4, "ttcf") == 0) dir = Be(aFont, 12 + 4 * size_t(aFace), 4);
    uint32_t count = Be(aFont, dir + 4, 2);
    for (uint32_t i = 0; i < count; ++i) {
        size_t rec = dir + 12 + 16 * size_t(i);
        if (aFont.compare(rec, 4, aTag) == 0)
            return aFont.substr(Be(aFont, rec + 8, 4), Be(aFont, rec + 12, 4));
    }
    return {};
}

// Big-endian building blocks: B16(x) + B32(y) ...
inline std::string B8(uint32_t v) {
    return std::string(1, char(v));
}
inline std::string B16(uint32_t v) {
    return {char(v >> 8), char(v)};
}
inline std::string B24(uint32_t v) {
    return {char(v >> 16), char(v >> 8), char(v)};
}
inline std::string B32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

} // namespace charmaptest
