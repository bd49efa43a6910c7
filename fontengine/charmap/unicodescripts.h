// The Unicode script of each code point (Scripts.txt) with its OpenType script tag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

struct TUnicodeScript {
    uint32_t StartCode = 0, EndCode = 0;
    std::string Name;
    uint32_t Script = 0;
};

class TUnicodeScripts {
public:
    void LoadFromStream(std::string_view aBytes);
    // A missing file parses nothing.
    void LoadFromFile(const std::string& aFileName);
    const TUnicodeScript* GetScriptBlock(uint32_t aCodePoint) const;
    uint32_t GetScript(uint32_t aCodePoint) const;
    size_t Count() const { return fItems.size(); }
    // The distinct script tags in order of first appearance.
    const std::vector<uint32_t>& Scripts() const { return fScripts; }

private:
    std::vector<TUnicodeScript> fItems;
    std::vector<uint32_t> fScripts;
};

} // namespace fontengine
