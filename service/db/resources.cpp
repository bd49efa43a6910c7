/*
 * Holds the resources in one list and looks them up by a linear search. The default constructor
 * fills the list from the compiled-in table; the other takes a ready list, and both lookups then
 * work the same way.
 */
#include "service/db/resources.h"

namespace service {

TModuleResources::TModuleResources() {
    for (size_t i = 0; i < kEmbeddedScriptCount; ++i) {
        const TEmbeddedScript& s = kEmbeddedScripts[i];
        // Built with the size, not up to the first zero, because UTF-16 text can hold zero bytes.
        fEntries.push_back({s.Section, s.Name, std::string(reinterpret_cast<const char*>(s.Data), s.Size)});
    }
}

TModuleResources::TModuleResources(std::vector<TResourceEntry> aEntries) : fEntries(std::move(aEntries)) {}

int TModuleResources::GetResourceNames(const std::string& aSection, std::vector<std::string>& aNames) const {
    for (const TResourceEntry& e : fEntries)
        if (e.Section == aSection) aNames.push_back(e.Name);
    return static_cast<int>(aNames.size());
}

bool TModuleResources::GetResouceContent(const std::string& aSection, const std::string& aName,
                                         std::string& aText) const {
    for (const TResourceEntry& e : fEntries) {
        if (e.Section != aSection || e.Name != aName) continue;
        if (e.Bytes.size() < 2 || static_cast<unsigned char>(e.Bytes[0]) != 0xFF ||
            static_cast<unsigned char>(e.Bytes[1]) != 0xFE) {
            LogWarning("Upgrade script %s does not appear to be in UTF-16 format!", {aName});
            return false;
        }
        // Skips the two mark bytes and drops an odd last byte: 9 bytes leave 7, of which 6 are
        // read.
        aText = foundation::Utf16LEBytesToUtf8(e.Bytes.data() + 2, (e.Bytes.size() - 2) & ~size_t(1));
        return true;
    }
    return false;
}

} // namespace service
