// The Arabic joining types (ArabicShaping.txt).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

// OTJTUndefined is the answer both for a code point without an entry and for an unknown type
// letter, so it is distinct from an explicit OTJTNonJoining.
enum TOpenTypeJoiningTypes : uint8_t {
    OTJTUndefined,
    OTJTRightJoining,
    OTJTLeftJoining,
    OTJTDualJoining,
    OTJTJoinCausing,
    OTJTNonJoining,
    OTJTTransparent,
};

struct TVQUnicodeArabicShapingEntry {
    uint32_t CodePoint = 0;
    TOpenTypeJoiningTypes JoiningType = OTJTUndefined;
};

class TUnicodeArabicShapingEntries {
public:
    void LoadFromStream(std::string_view aBytes);
    // A missing file parses nothing.
    void LoadFromFile(const std::string& aFileName);
    TOpenTypeJoiningTypes GetArabicShapingEntry(uint32_t aCodePoint) const;
    size_t Count() const { return fItems.size(); }

private:
    // Ascending by CodePoint after a load; the binary search in GetArabicShapingEntry gives wrong
    // answers in any other order.
    std::vector<TVQUnicodeArabicShapingEntry> fItems;
};

} // namespace fontengine
