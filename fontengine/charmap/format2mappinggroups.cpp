/*
 * Sorts 16-bit codes into 256 groups by high byte, lets groups whose glyph runs differ by a
 * constant use one run, and writes a cmap format 2 subtable. The constructor fills the groups and
 * settles all sharing through Matches, so SaveFormat only reads them. The output order is keys,
 * sub-headers, then the unshared glyph runs.
 */
#include "fontengine/charmap/format2mappinggroups.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/cmapencodingsubtable.h"

namespace fontengine {

TFormat2MappingGroups::TFormat2MappingGroups(uint32_t aLanguage,
                                             const TCharacterToGlyphIndexMappings& aMappings)
    : TheSubTableLanguage(aLanguage) {
    for (const auto& m : aMappings.Items()) {
        // Codes above 0xFFFF do not fit the format.
        if (m.Character < 0 || m.Character > 0xFFFF) continue;
        TGroup& g = fGroups[m.Character >> 8];
        int low = m.Character & 0xFF;
        // The input is sorted, so the first code seen is the lowest and FirstCode is never lowered
        // later.
        if (g.FirstCode < 0) g.FirstCode = g.LastCode = low;
        if (low > g.LastCode) g.LastCode = low;
        // Codes missing inside a run keep glyph 0.
        g.Glyphs[low] = m.GlyphIndex;
    }
    for (auto& g : fGroups)
        if (g.FirstCode >= 0) g.EntryCount = g.LastCode - g.FirstCode + 1;
    // The shortest runs look for a host first. Group 0 can be a host but never gives up its own
    // run.
    for (int i = 1; i <= 255; ++i)
        for (int j = 255; j >= 1; --j) {
            if (fGroups[j].EntryCount != i || fGroups[j].SharedBy) continue;
            // Only onto groups that keep their own run, so no chain of shares forms.
            for (int k = 0; k < j && !fGroups[j].Shared; ++k) {
                if (fGroups[k].Shared || fGroups[k].EntryCount < i) continue;
                for (int t = 0; t <= fGroups[k].EntryCount - i; ++t) {
                    int16_t delta = 0;
                    if (!Matches(j, k, t, delta)) continue;
                    fGroups[j].Shared = true;
                    fGroups[j].SharedGroup = k;
                    fGroups[j].SharedStart = fGroups[k].FirstCode + t;
                    fGroups[j].IdDelta = delta;
                    fGroups[k].SharedBy = true;
                    break;
                }
            }
        }
}

// Tests whether run j equals k's run from offset t plus one constant, modulo 65536. Glyphs 10, 11,
// 0 match 40, 41, 0 with delta -30; a zero in k needs a zero in j, because readers add the delta
// only to nonzero glyphs.
bool TFormat2MappingGroups::Matches(int j, int k, int t, int16_t& aDelta) const {
    const TGroup& gj = fGroups[j];
    const TGroup& gk = fGroups[k];
    aDelta = int16_t(uint16_t(gj.Glyphs[gj.FirstCode] - gk.Glyphs[gk.FirstCode + t]));
    for (int p = 0; p < gj.EntryCount; ++p) {
        uint16_t vk = gk.Glyphs[gk.FirstCode + t + p];
        uint16_t vj = gj.Glyphs[gj.FirstCode + p];
        if (vk == 0 ? vj != 0 : vj != uint16_t(vk + aDelta)) return false;
    }
    return true;
}

void TFormat2MappingGroups::SaveFormat(foundation::TStream& aStream, int64_t aStart) const {
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, TheSubTableLanguage);
    // Sub-header numbers: high byte 0 always, then every high byte with entries.
    int numbers[256];
    int n = 0;
    for (int h = 0; h < 256; ++h)
        numbers[h] = (h == 0 || fGroups[h].EntryCount > 0) ? n++ : -1;
    for (int h = 0; h < 256; ++h)
        WriteUInt16BE(aStream, numbers[h] > 0 ? uint32_t(8 * numbers[h]) : 0);
    int runs[256] = {};
    int r = 0;
    for (int h = 0; h < 256; ++h)
        if (numbers[h] >= 0 && !fGroups[h].Shared) {
            runs[h] = r;
            r += 2 * fGroups[h].EntryCount;
        }
    // Runs a second time because a host's position must be known first. A host starting at 0x40
    // with SharedStart 0x42 puts the shared run 4 bytes into the host's.
    for (int h = 0; h < 256; ++h)
        if (fGroups[h].Shared) {
            const TGroup& k = fGroups[fGroups[h].SharedGroup];
            runs[h] = runs[fGroups[h].SharedGroup] + 2 * (fGroups[h].SharedStart - k.FirstCode);
        }
    for (int h = 0; h < 256; ++h) {
        if (numbers[h] < 0) continue;
        const TGroup& g = fGroups[h];
        WriteUInt16BE(aStream, uint32_t(std::max(g.FirstCode, 0)));
        WriteUInt16BE(aStream, uint32_t(g.EntryCount));
        WriteInt16BE(aStream, g.Shared ? g.IdDelta : 0);
        // The offset counts from its own field, 6 bytes into the sub-header. With n = 2,
        // sub-header 1 and run position 0 give 16 + 0 - 8 - 6 = 2, the word right after the field.
        WriteUInt16BE(aStream, uint32_t(8 * n + runs[h] - 8 * numbers[h] - 6));
    }
    for (int h = 0; h < 256; ++h) {
        const TGroup& g = fGroups[h];
        if (numbers[h] < 0 || g.Shared) continue;
        for (int p = 0; p < g.EntryCount; ++p)
            WriteUInt16BE(aStream, g.Glyphs[g.FirstCode + p]);
    }
    PatchLength16(aStream, aStart + 2, aStart);
}

} // namespace fontengine
