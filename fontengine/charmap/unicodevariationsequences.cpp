/*
 * Reads, holds and writes variation sequences as flat triples. Loading expands default ranges into
 * one triple per code point; saving sorts a copy, regroups it by selector through TExportUVS, and
 * folds consecutive default bases back into ranges. Offsets in the data count from the subtable's
 * first byte, the format word included, which is why both directions take aStart.
 */
#include "fontengine/charmap/unicodevariationsequences.h"

#include "fontengine/base/streamhelpers.h"

#include <algorithm>

namespace fontengine {

namespace {

// Far above any real font (a full CJK font has some ten thousand sequences); selector records
// that share one large default table could otherwise multiply it without bound.
constexpr size_t kMaxSequences = size_t(1) << 21;

} // namespace

void TUnicodeVariationSequences::AddSequence(uint32_t aBase, uint32_t aSelector, int32_t aGlyphIndex) {
    fItems.push_back({aBase, aSelector, aGlyphIndex});
}

void TUnicodeVariationSequences::SortForExport() {
    std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
        return a.Selector != b.Selector ? a.Selector < b.Selector : a.Base < b.Base;
    });
}

bool TUnicodeVariationSequences::LoadFromStream(foundation::TStream& aStream, int64_t aStart) {
    ReadUInt32BE(aStream); // length
    uint32_t count = ReadUInt32BE(aStream);
    // A record takes 3 + 4 + 4 = 11 bytes; the count is checked against the stream before it sizes
    // the vector.
    if (!HasBytes(aStream, count, 11)) return false;
    struct TRecord {
        uint32_t Selector, DefaultOffset, NonDefaultOffset;
    };
    // The records are read in full first, because following their offsets moves the stream
    // position.
    std::vector<TRecord> records(count);
    for (auto& r : records) {
        r.Selector = ReadUInt24BE(aStream);
        r.DefaultOffset = ReadUInt32BE(aStream);
        r.NonDefaultOffset = ReadUInt32BE(aStream);
    }
    for (const auto& r : records) {
        if (r.DefaultOffset != 0) {
            aStream.SetPosition(aStart + r.DefaultOffset);
            uint32_t ranges = ReadUInt32BE(aStream);
            if (!HasBytes(aStream, ranges, 4)) return false;
            for (uint32_t i = 0; i < ranges; ++i) {
                uint32_t start = ReadUInt24BE(aStream);
                uint32_t additional = ReadByte(aStream);
                // The second number counts the code points after the start, so start 4E00 with 2
                // additional adds three sequences.
                for (uint32_t c = start; c <= start + additional; ++c) {
                    // On failure the sequences added so far stay in the list.
                    if (fItems.size() >= kMaxSequences) return false;
                    AddSequence(c, r.Selector, -int32_t(c));
                }
            }
        }
        if (r.NonDefaultOffset != 0) {
            aStream.SetPosition(aStart + r.NonDefaultOffset);
            uint32_t mappings = ReadUInt32BE(aStream);
            if (!HasBytes(aStream, mappings, 5)) return false;
            for (uint32_t i = 0; i < mappings; ++i) {
                if (fItems.size() >= kMaxSequences) return false;
                uint32_t base = ReadUInt24BE(aStream);
                AddSequence(base, r.Selector, ReadUInt16BE(aStream));
            }
        }
    }
    return true;
}

void TUnicodeVariationSequences::SaveToStream(foundation::TStream& aStream, int64_t aStart) const {
    WriteUInt32BE(aStream, 0); // length, patched below
    // Sorting a copy leaves the order of the stored items as it was.
    TUnicodeVariationSequences sorted = *this;
    sorted.SortForExport();
    TExportUVS exported;
    for (const auto& s : sorted.fItems)
        exported.AddSequence(s.Base, s.Selector, s.GlyphIndex);
    uint32_t n = uint32_t(exported.Count());
    WriteUInt32BE(aStream, n);
    // The tables follow the header of 2 format, 4 length and 4 count bytes and the records: with
    // two selectors the first table begins at 10 + 22 = 32. From here on d is the offset of the
    // next free byte.
    int64_t d = 10 + 11 * int64_t(n);
    for (uint32_t k = 0; k < n; ++k) {
        const TExportSel& sel = exported.Get(k);
        int64_t record = aStart + 10 + 11 * int64_t(k);
        aStream.SetPosition(record);
        WriteUInt24BE(aStream, sel.Selector);
        if (sel.DefaultUVS.Count() > 0) {
            WriteUInt32BE(aStream, uint32_t(d));
            // The range count is known only after the bases are folded, so its four bytes are
            // skipped here and filled in afterwards.
            aStream.SetPosition(aStart + d + 4);
            uint32_t ranges = 0;
            for (size_t i = 0; i < sel.DefaultUVS.Count();) {
                uint32_t start = 0, additional = 0;
                sel.DefaultUVS.GetRecord(i, start, additional);
                WriteUInt24BE(aStream, start);
                WriteByte(aStream, additional);
                ++ranges;
            }
            int64_t end = aStream.Position();
            aStream.SetPosition(aStart + d);
            WriteUInt32BE(aStream, ranges);
            d = end - aStart;
        } else {
            WriteUInt32BE(aStream, 0);
        }
        // Writing the default table moved the position away; the second offset field sits after
        // the 3-byte selector and the 4-byte first offset.
        aStream.SetPosition(record + 7);
        if (sel.NonDefaultUVS.Count() > 0) {
            WriteUInt32BE(aStream, uint32_t(d));
            aStream.SetPosition(aStart + d);
            WriteUInt32BE(aStream, uint32_t(sel.NonDefaultUVS.Count()));
            for (size_t i = 0; i < sel.NonDefaultUVS.Count(); ++i) {
                WriteUInt24BE(aStream, sel.NonDefaultUVS.Get(i).Base);
                WriteUInt16BE(aStream, uint16_t(sel.NonDefaultUVS.Get(i).GlyphIndex));
            }
            d = aStream.Position() - aStart;
        } else {
            WriteUInt32BE(aStream, 0);
        }
    }
    // The length runs to the end of the stream, so the subtable has to be the last thing in it.
    int64_t size = aStream.Size();
    aStream.SetPosition(aStart + 2);
    WriteUInt32BE(aStream, uint32_t(size - aStart));
    aStream.SetPosition(size);
}

// Moves aIndex past the bases it consumed, which drives the caller's loop. Bases 30, 31, 32, 40
// from index 0 give start 30, 2 additional and index 3. The limit of 255 fits the byte the count
// is written to, and a repeated base ends the range. It needs sorted bases and an index below
// Count.
void TDefaultUVS::GetRecord(size_t& aIndex, uint32_t& aStartUnicodeValue, uint32_t& aAdditionalCount) const {
    aStartUnicodeValue = fItems.at(aIndex).Base;
    aAdditionalCount = 0;
    ++aIndex;
    while (aIndex < fItems.size() && aAdditionalCount < 255 &&
           fItems[aIndex].Base == aStartUnicodeValue + aAdditionalCount + 1) {
        ++aAdditionalCount;
        ++aIndex;
    }
}

void TExportSel::AddSequence(uint32_t aBase, int32_t aGlyphIndex) {
    // The sign alone picks the list; a default entry keeps just its base, since its glyph comes
    // from the ordinary mapping.
    if (aGlyphIndex < 0)
        DefaultUVS.AddSequence(aBase);
    else
        NonDefaultUVS.AddSequence(aBase, aGlyphIndex);
}

// Entries are held by pointer, so a result stays valid when later selectors are added.
TExportSel* TExportUVS::GetExportSel(uint32_t aSelector) const {
    for (const auto& s : fItems)
        if (s->Selector == aSelector) return s.get();
    return nullptr;
}

// Selectors keep the order of arrival, so the sorted input from SaveToStream yields ascending
// records.
void TExportUVS::AddSequence(uint32_t aBase, uint32_t aSelector, int32_t aGlyphIndex) {
    TExportSel* sel = GetExportSel(aSelector);
    if (!sel) {
        fItems.push_back(std::make_unique<TExportSel>(aSelector));
        sel = fItems.back().get();
    }
    sel->AddSequence(aBase, aGlyphIndex);
}

} // namespace fontengine
