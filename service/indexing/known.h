// The vendor tags the catalogue knows, with their foundry and whether the rules run for them.
#pragma once

#include "service/db/db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

struct TKnownFoundryEntry {
    int32_t FoundryId = 0;
    uint32_t Signature = 0;
    bool Process = false;
};

// A vendor tag's four bytes read as a little-endian number (first character lowest).
uint32_t FoundrySignature(const std::string& aTag);

class TKnownFoundryList : public std::vector<TKnownFoundryEntry> {
public:
    // Raises "Failed to prepare query: %s" / "Failed to execute query: %s".
    void LoadFromDatabase(TDBConnection& aConn);
    bool GetFoundry(uint32_t aSignature, TKnownFoundryEntry& aEntry) const;
    // The tag's foundry id, or 1 when the tag is not known.
    int32_t FoundryIdOf(uint32_t aSignature) const;
    int32_t FoundryIdOf(const std::string& aTag) const { return FoundryIdOf(FoundrySignature(aTag)); }
};

} // namespace service
