// The format 2 writer's working set: one group per high byte with its glyph values, and the
// sharing of glyph runs between groups that differ by a constant.
#pragma once

#include "fontengine/charmap/charactertoglyphindexmappings.h"
#include "foundation/stream.h"

#include <array>
#include <cstdint>

namespace fontengine {

class TFormat2MappingGroups {
public:
    struct TGroup {
        int FirstCode = -1, LastCode = -1;
        int EntryCount = 0;
        int16_t IdDelta = 0;
        bool Shared = false;
        // Another group shares this one's run: it must keep its own.
        bool SharedBy = false;
        int SharedGroup = -1;
        int SharedStart = 0;
        int RunPosition = 0;
        std::array<uint16_t, 256> Glyphs{};
    };

    // aMappings sorted by code.
    TFormat2MappingGroups(uint32_t aLanguage, const TCharacterToGlyphIndexMappings& aMappings);
    // Writes the body after the format word; aStart is the subtable's first byte.
    void SaveFormat(foundation::TStream& aStream, int64_t aStart) const;
    const TGroup& Group(int aHighByte) const { return fGroups[aHighByte]; }

private:
    bool Matches(int j, int k, int t, int16_t& aDelta) const;

    uint32_t TheSubTableLanguage;
    std::array<TGroup, 256> fGroups;
};

} // namespace fontengine
