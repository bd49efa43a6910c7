// The service's embedded text resources (the database scripts), found by section and name.
#pragma once

#include "foundation/exceptions.h"

#include <cstddef>
#include <string>
#include <vector>

namespace service {

struct TEmbeddedScript {
    const char* Section;
    const char* Name;
    const unsigned char* Data;
    size_t Size;
};

extern const TEmbeddedScript kEmbeddedScripts[];
extern const size_t kEmbeddedScriptCount;

// A resource as the upgrader sees it: raw bytes under a section and a name.
struct TResourceEntry {
    std::string Section, Name;
    std::string Bytes;
};

class TModuleResources : public foundation::TObjectEx {
public:
    // The service's own scripts.
    TModuleResources();
    // Other resources (tests).
    explicit TModuleResources(std::vector<TResourceEntry> aEntries);
    FOUNDATION_CLASS(TModuleResources);

    // Appends the names of the section's resources; returns the list's count.
    int GetResourceNames(const std::string& aSection, std::vector<std::string>& aNames) const;
    // True when the resource exists and is UTF-16LE text with a byte-order mark; the text as UTF-8.
    bool GetResouceContent(const std::string& aSection, const std::string& aName, std::string& aText) const;

private:
    std::vector<TResourceEntry> fEntries;
};

} // namespace service
