/*
 * Owns the global character tables and fills them from data linked into the program.
 * Initialisation loads each table from its packed resource and finally combines names and blocks;
 * finalisation frees the tables and resets the pointers. SymbolCodeToUnicode is independent of the
 * tables and relies on the system code page alone.
 */
#include "fontengine/charmap/unicodedatabase.h"

#include "foundation/strings.h"
#include "platform/codepage.h"

namespace fontengine {

TUnicodeNames* UnicodeNames = nullptr;
TUnicodeBlocks* UnicodeBlocks = nullptr;
TUnicodeScripts* UnicodeScripts = nullptr;
TUnicodeOMPL* UnicodeOMPL = nullptr;
TUnicodeArabicShapingEntries* UnicodeArabicShaping = nullptr;

// Defined by the generated resource unit.
extern "C" {
extern const char fontengine_unicode_UnicodeData[], fontengine_unicode_UnicodeData_end[];
extern const char fontengine_unicode_Blocks[], fontengine_unicode_Blocks_end[];
extern const char fontengine_unicode_Scripts[], fontengine_unicode_Scripts_end[];
extern const char fontengine_unicode_ompl[], fontengine_unicode_ompl_end[];
extern const char fontengine_unicode_ArabicShaping[], fontengine_unicode_ArabicShaping_end[];
}

// The view points straight into the linked data and takes its length from the distance between the
// two symbols, so nothing is copied and no terminating zero is needed.
std::string_view UnicodeResource(std::string_view aName) {
    struct TResource {
        const char* Name;
        const char* Begin;
        const char* End;
    };
    const TResource resources[] = {
        {"UnicodeData.txt", fontengine_unicode_UnicodeData, fontengine_unicode_UnicodeData_end},
        {"Blocks.txt", fontengine_unicode_Blocks, fontengine_unicode_Blocks_end},
        {"Scripts.txt", fontengine_unicode_Scripts, fontengine_unicode_Scripts_end},
        {"ompl.txt", fontengine_unicode_ompl, fontengine_unicode_ompl_end},
        {"ArabicShaping.txt", fontengine_unicode_ArabicShaping, fontengine_unicode_ArabicShaping_end},
    };
    for (const auto& r : resources)
        if (foundation::SameText(r.Name, aName)) return std::string_view(r.Begin, size_t(r.End - r.Begin));
    return {};
}

void InitializeUnicodeDatabase() {
    // Frees the tables of an earlier call, so loading again does not leak them. Pointers taken
    // from the globals before this are no longer valid.
    FinalizeUnicodeDatabase();
    UnicodeNames = new TUnicodeNames;
    UnicodeNames->LoadFromStream(UnicodeResource("UnicodeData.txt"));
    UnicodeBlocks = new TUnicodeBlocks;
    UnicodeBlocks->LoadFromStream(UnicodeResource("Blocks.txt"));
    UnicodeScripts = new TUnicodeScripts;
    UnicodeScripts->LoadFromStream(UnicodeResource("Scripts.txt"));
    UnicodeOMPL = new TUnicodeOMPL;
    UnicodeOMPL->LoadFromStream(UnicodeResource("ompl.txt"));
    UnicodeArabicShaping = new TUnicodeArabicShapingEntries;
    UnicodeArabicShaping->LoadFromStream(UnicodeResource("ArabicShaping.txt"));
    // Needs both tables complete: it walks the names and adds each to its block.
    UnicodeBlocks->CalculateBlockSizes(*UnicodeNames);
}

// Can be called repeatedly or before any initialisation, since deleting a null pointer does
// nothing and each pointer is reset.
void FinalizeUnicodeDatabase() {
    delete UnicodeArabicShaping;
    UnicodeArabicShaping = nullptr;
    delete UnicodeOMPL;
    UnicodeOMPL = nullptr;
    delete UnicodeScripts;
    UnicodeScripts = nullptr;
    delete UnicodeBlocks;
    UnicodeBlocks = nullptr;
    delete UnicodeNames;
    UnicodeNames = nullptr;
}

int32_t SymbolCodeToUnicode(int32_t aCode) {
    // Both forms of a symbol code meet here: 0xF041 becomes 0x41, and 0x41 stays as it is. A code
    // such as 0x1000 remains above 0xFF and gives -1.
    if (aCode > 0xEFFF) aCode -= 0xF000;
    if (aCode < 0 || aCode > 0xFF) return -1;
    auto text = platform::CodePageToUtf8(std::string(1, char(aCode)), platform::kSystemCodePage);
    if (!text || text->empty()) return -1;
    std::u16string units = foundation::Utf8ToUtf16(*text);
    // A byte that converts to several UTF-16 units has no single code to return, so it gives -1 as
    // well.
    return units.size() == 1 ? int32_t(units[0]) : -1;
}

} // namespace fontengine
