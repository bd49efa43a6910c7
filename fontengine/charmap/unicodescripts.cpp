/*
 * Turns the range lines of a script table into blocks sorted by start code, and finds a code
 * point's block by bisection. Only the last block that starts at or before the code point is
 * checked, so the ranges must not overlap. Block pointers handed out last until the next load.
 */
#include "fontengine/charmap/unicodescripts.h"

#include "fontengine/charmap/textlines.h"
#include "fontengine/layouttags/opentypetags.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

using foundation::Trim;

void TUnicodeScripts::LoadFromStream(std::string_view aBytes) {
    fItems.clear();
    fScripts.clear();
    for (std::string line : TextLines(aBytes)) {
        std::string range = ExtractField(line, ";");
        if (range.empty() || range[0] == '#' || line.empty()) continue;
        std::string startText = Trim(ExtractField(range, ".."));
        std::string endText = Trim(range);
        int64_t start = HexValue(startText, -1);
        // A row with a single code point has no end text and becomes a block of one, its end equal
        // to its start.
        int64_t end = endText.empty() ? start : HexValue(endText, -1);
        if (start < 0 || end < start) continue;
        std::string name = Trim(ExtractField(line, "#"));
        TUnicodeScript script;
        script.StartCode = uint32_t(start);
        script.EndCode = uint32_t(end);
        script.Script = UnicodeScriptNameToTag(name).Signature();
        // The tag above is looked up by the name as the file spells it; only the display name is
        // altered, so Old_Italic becomes Old Italic.
        if (name == "Phags_Pa") {
            script.Name = "Phags-Pa";
        } else {
            script.Name = name;
            std::replace(script.Name.begin(), script.Name.end(), '_', ' ');
        }
        if (std::find(fScripts.begin(), fScripts.end(), script.Script) == fScripts.end())
            fScripts.push_back(script.Script);
        fItems.push_back(std::move(script));
    }
    std::stable_sort(fItems.begin(), fItems.end(),
                     [](const auto& a, const auto& b) { return a.StartCode < b.StartCode; });
}

void TUnicodeScripts::LoadFromFile(const std::string& aFileName) {
    LoadFromStream(ReadDataFile(aFileName, false));
}

const TUnicodeScript* TUnicodeScripts::GetScriptBlock(uint32_t aCodePoint) const {
    auto it = std::upper_bound(fItems.begin(), fItems.end(), aCodePoint,
                               [](uint32_t v, const TUnicodeScript& s) { return v < s.StartCode; });
    // With blocks 41-5A and 61-7A, the code point 5B first finds 61, steps back to 41 and fails
    // the end test, giving null.
    if (it == fItems.begin()) return nullptr;
    --it;
    return aCodePoint <= it->EndCode ? &*it : nullptr;
}

uint32_t TUnicodeScripts::GetScript(uint32_t aCodePoint) const {
    const TUnicodeScript* s = GetScriptBlock(aCodePoint);
    return s ? s->Script : 0;
}

} // namespace fontengine
