#include "foundation/bytes.h"

#include "foundation/strings.h"

namespace foundation {

namespace {
constexpr uint64_t P(uint64_t base, int n) {
    return n == 0 ? 1 : base * P(base, n - 1);
}

constexpr TByteUnit kUnits[3][7] = {
    {{"", 1},
     {"k", P(1000, 1)},
     {"M", P(1000, 2)},
     {"G", P(1000, 3)},
     {"T", P(1000, 4)},
     {"P", P(1000, 5)},
     {"E", P(1000, 6)}},
    {{"", 1},
     {"Ki", P(1024, 1)},
     {"Mi", P(1024, 2)},
     {"Gi", P(1024, 3)},
     {"Ti", P(1024, 4)},
     {"Pi", P(1024, 5)},
     {"Ei", P(1024, 6)}},
    {{"", 1},
     {"K", P(1024, 1)},
     {"M", P(1024, 2)},
     {"G", P(1024, 3)},
     {"T", P(1024, 4)},
     {"P", P(1024, 5)},
     {"E", P(1024, 6)}},
};

int ClampSystem(int aSystem) {
    return aSystem < 0 || aSystem > 2 ? 0 : aSystem;
}

int EntryFor(uint64_t aValue, int aSystem) {
    int entry = 0;
    for (int i = 1; i < 7; ++i)
        if (kUnits[aSystem][i].Factor <= aValue) entry = i;
    return entry;
}
} // namespace

const TByteUnit& ByteUnit(int aSystem, int aEntry) {
    return kUnits[ClampSystem(aSystem)][aEntry < 0 || aEntry > 6 ? 0 : aEntry];
}

std::string FormatByteSize(uint64_t aValue) {
    if (aValue >= P(1024, 3)) return Format("%.*f GB", {0, double(aValue) / double(P(1024, 3))});
    if (aValue >= P(1024, 2)) return Format("%.*f MB", {0, double(aValue) / double(P(1024, 2))});
    if (aValue >= 1024) return Format("%.*f KB", {0, double(aValue) / 1024.0});
    return Format(aValue == 1 ? "%d byte" : "%d bytes", {aValue});
}

std::string SizeWithUnitPrefix(uint64_t aValue, int aSystem, int aDigits) {
    const int system = ClampSystem(aSystem);
    const int entry = EntryFor(aValue, system);
    if (entry == 0) return std::to_string(aValue) + " ";
    const TByteUnit& unit = kUnits[system][entry];
    return Format("%.*f %s", {aDigits, double(aValue) / double(unit.Factor), unit.Prefix});
}

std::string FormatWithUnitPrefix(std::string_view aFormat, uint64_t aValue, int aDigits, int aSystem) {
    const int system = ClampSystem(aSystem);
    const int entry = EntryFor(aValue, system);
    const TByteUnit& unit = kUnits[system][entry];
    return SafeFormat(aFormat, {entry == 0 ? 0 : aDigits, double(aValue) / double(unit.Factor), unit.Prefix});
}

} // namespace foundation
