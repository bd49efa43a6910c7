// The OpenType mirroring pairs ("ompl.txt"): the mirrored code point of a code point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

struct TOMPLPair {
    uint32_t UnicodeValue = 0, Mirror = 0;
};

class TUnicodeOMPL {
public:
    void LoadFromStream(std::string_view aBytes);
    // Raises when the file cannot be opened.
    void LoadFromFile(const std::string& aFileName);
    bool Exists(uint32_t aCodePoint, uint32_t& aMirror) const;
    size_t Count() const { return fItems.size(); }

private:
    std::vector<TOMPLPair> fItems;
};

} // namespace fontengine
