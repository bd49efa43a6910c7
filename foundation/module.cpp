#include "foundation/module.h"

#include "platform/system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace foundation {

namespace {

// ---- MD5 (RFC 1321) ----
class TMD5 {
public:
    // Whole blocks are hashed where they lie; only a partial block is copied.
    void Add(const uint8_t* aData, size_t aSize) {
        if (aSize == 0) return;
        const size_t used = size_t(fLength % 64);
        fLength += aSize;
        if (used > 0) {
            const size_t take = std::min(aSize, 64 - used);
            std::memcpy(fBuffer.data() + used, aData, take);
            aData += take;
            aSize -= take;
            if (used + take < 64) return;
            Block(fBuffer.data());
        }
        for (; aSize >= 64; aData += 64, aSize -= 64)
            Block(aData);
        if (aSize > 0) std::memcpy(fBuffer.data(), aData, aSize);
    }
    std::string HexDigest() {
        const uint64_t bits = fLength * 8;
        const uint8_t pad = 0x80;
        Add(&pad, 1);
        const uint8_t zero = 0;
        while (fLength % 64 != 56)
            Add(&zero, 1);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = uint8_t(bits >> (8 * i));
        Add(length, 8);
        std::string hex;
        char buf[3];
        for (uint32_t word : fState)
            for (int i = 0; i < 4; ++i) {
                std::snprintf(buf, sizeof buf, "%02x", unsigned((word >> (8 * i)) & 0xFF));
                hex += buf;
            }
        return hex;
    }

private:
    static uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
    void Block(const uint8_t* p) {
        static constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        static const std::array<uint32_t, 64> kSine = [] {
            std::array<uint32_t, 64> k{};
            for (int i = 0; i < 64; ++i)
                k[size_t(i)] = uint32_t(std::fabs(std::sin(double(i + 1))) * 4294967296.0);
            return k;
        }();
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
                   uint32_t(p[i * 4 + 3]) << 24;
        uint32_t a = fState[0], b = fState[1], c = fState[2], d = fState[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            f += a + kSine[size_t(i)] + m[g];
            a = d;
            d = c;
            c = b;
            b += Rotl(f, kShift[i]);
        }
        fState[0] += a;
        fState[1] += b;
        fState[2] += c;
        fState[3] += d;
    }

    std::array<uint32_t, 4> fState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<uint8_t, 64> fBuffer{};
    uint64_t fLength = 0;
};

std::string FolderOf(const std::string& aPath) {
    size_t slash = aPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : aPath.substr(0, slash + 1);
}

std::string NameOf(const std::string& aPath) {
    size_t slash = aPath.find_last_of('/');
    return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

std::string WithoutExtension(const std::string& aName) {
    size_t dot = aName.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? aName : aName.substr(0, dot);
}

// Anchor inside this module for finding the file that holds it.
void ModuleAnchor() {}

std::mutex gBuildDateLock;
std::optional<TDateTime> gBuildDateOverride;

TDateTime CompileTime() {
    // __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss"
    static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;
    const char* time = __TIME__;
    TSystemTime t;
    t.Month = uint16_t((std::strstr(kMonths, std::string(date, 3).c_str()) - kMonths) / 3 + 1);
    t.Day = uint16_t(std::atoi(date + 4));
    t.Year = uint16_t(std::atoi(date + 7));
    t.Hour = uint16_t(std::atoi(time));
    t.Minute = uint16_t(std::atoi(time + 3));
    t.Second = uint16_t(std::atoi(time + 6));
    return SystemTimeToDateTime(t);
}

} // namespace

std::string MD5Hex(const void* aData, size_t aSize) {
    TMD5 md5;
    md5.Add(static_cast<const uint8_t*>(aData), aSize);
    return md5.HexDigest();
}

std::string FileMD5(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    if (!in) return {};
    TMD5 md5;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        md5.Add(reinterpret_cast<const uint8_t*>(buf), size_t(in.gcount()));
    }
    if (in.bad()) return {};
    return md5.HexDigest();
}

const std::string& ProgramFileName() {
    static const std::string path = platform::ProgramFilePath();
    return path;
}
const std::string& ProgramFolder() {
    static const std::string folder = FolderOf(ProgramFileName());
    return folder;
}
const std::string& ProgramDigest() {
    static const std::string digest = FileMD5(ProgramFileName());
    return digest;
}
TVersionInfo ProgramVersionInfo() {
    TVersionInfo info;
    ReadVersionInfo(ProgramFileName(), info);
    return info;
}

const std::string& ModuleFileName() {
    static const std::string path = platform::ModuleFilePath(reinterpret_cast<const void*>(&ModuleAnchor));
    return path;
}
const std::string& ModuleFolder() {
    static const std::string folder = FolderOf(ModuleFileName());
    return folder;
}
const std::string& ModuleFolderSlashed() {
    return ModuleFolder();
}
const std::string& ModuleName() {
    static const std::string name = NameOf(ModuleFileName());
    return name;
}
const std::string& ModuleNameNoExt() {
    static const std::string name = WithoutExtension(ModuleName());
    return name;
}
TVersionInfo ModuleVersionInfo() {
    TVersionInfo info;
    ReadVersionInfo(ModuleFileName(), info);
    return info;
}
const std::string& ModuleDigest() {
    static const std::string digest = FileMD5(ModuleFileName());
    return digest;
}

TDateTime GetBuildDate() {
    {
        std::lock_guard<std::mutex> guard(gBuildDateLock);
        if (gBuildDateOverride) return *gBuildDateOverride;
    }
    static const TDateTime built = [] {
        if (auto written = platform::FileModifiedTime(ProgramFileName()))
            return UnixTimeToDateTime(uint64_t(*written));
        return CompileTime();
    }();
    return built;
}

void SetBuildDate(std::optional<TDateTime> aBuildDate) {
    std::lock_guard<std::mutex> guard(gBuildDateLock);
    gBuildDateOverride = aBuildDate;
}

} // namespace foundation
