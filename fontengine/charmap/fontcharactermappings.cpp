/*
 * Turns a cmap subtable's bytes into the data behind a character grid: which Unicode blocks the
 * font covers, how many codes fall in each, and which glyph and character a cell shows. SetData
 * parses the subtable into ordered, disjoint code ranges with running counts, and
 * BuildUnicodeBlocksFromStream spreads the codes over blocks; Rebuild runs the two in that order.
 * The grid functions turn a row and column into a block and an offset, which the mappings object
 * resolves by binary search. Type 1 fonts skip the subtable and use a fixed set of 245 characters.
 */
#include "fontengine/charmap/fontcharactermappings.h"

#include "fontengine/charmap/codepages.h"
#include "fontengine/charmap/tablecmap.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/bytereader.h"
#include "foundation/exceptions.h"
#include "foundation/hexutils.h"
#include "foundation/strings.h"

#include <algorithm>
#include <array>

namespace fontengine {

namespace {

// Continues AdobeWestern2Character from index 189: entry 0 (U+0131) is index 189 and entry 55
// (U+FB02) is index 244. The order fixes the grid position of a character.
constexpr std::array<uint16_t, 58> kWestern2Extra = {
    0x0131, 0x0141, 0x0142, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E, 0x0192, 0x02C6,
    0x02C7, 0x02D8, 0x02D9, 0x02DA, 0x02DB, 0x02DC, 0x02DD, 0x03C0, 0x2013, 0x2014, 0x2018, 0x2019,
    0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x2044,
    0x20AC, 0x2113, 0x2122, 0x2126, 0x212E, 0x2202, 0x2206, 0x220F, 0x2211, 0x2212, 0x221A, 0x221E,
    0x222B, 0x2248, 0x2260, 0x2264, 0x2265, 0x25CA, 0xFB01, 0xFB02, 0,      0};

// Big-endian fields of the subtable bytes, read through the bounded reader; a read past the end
// fails and stops the operation.
struct TSubtableReader {
    explicit TSubtableReader(const std::string& aData) : Bytes(aData) {}
    foundation::TByteReader Bytes;
    bool Get(size_t aAt, int aSize, uint32_t& aValue) const {
        if (aSize == 4) return Bytes.ReadU32At(aAt, aValue);
        if (aSize == 2) {
            uint16_t value = 0;
            if (!Bytes.ReadU16At(aAt, value)) return false;
            aValue = value;
            return true;
        }
        uint8_t value = 0;
        if (aSize != 1 || !Bytes.ReadU8At(aAt, value)) return false;
        aValue = value;
        return true;
    }
};

// One range of codes of a subtable, in subtable order, with what finds its glyphs.
struct TCodeRange {
    int64_t First = 0, Last = 0;
    uint32_t Delta = 0;    // idDelta (formats 2, 4) or start glyph (format 12)
    size_t GlyphArray = 0; // where the glyph of First is (formats 2, 4 with a range offset)
    bool UsesArray = false;
};

// Ranges out of order or overlapping are a damaged table: the codes are taken in order, each once,
// a later range losing what an earlier one maps already, so that no count exceeds Unicode's.
bool TakeEachCodeOnce(std::vector<TCodeRange>& aRanges, uint32_t aFormat) {
    const auto byFirst = [](const TCodeRange& a, const TCodeRange& b) { return a.First < b.First; };
    bool damaged = false;
    if (!std::is_sorted(aRanges.begin(), aRanges.end(), byFirst)) {
        // A stable sort keeps subtable order among ranges that start at the same code, so the
        // earlier one still wins below.
        std::stable_sort(aRanges.begin(), aRanges.end(), byFirst);
        damaged = true;
    }
    size_t kept = 0;
    int64_t next = 0; // the first code no range has taken yet
    for (TCodeRange range : aRanges) {
        if (range.Last < next) {
            damaged = true;
            continue;
        }
        if (range.First < next) {
            // With 10 to 20 taken, a range 15 to 30 is cut by 6 to 21 to 30. Its glyph source
            // moves along: the start glyph by 6 in format 12, the array position by 12 bytes in
            // formats 2 and 4. A format 4 range without an array needs no shift, since its glyph
            // comes from the code itself.
            const int64_t cut = next - range.First;
            range.First = next;
            if (aFormat == 12)
                range.Delta += uint32_t(cut);
            else if (range.UsesArray)
                range.GlyphArray += 2 * size_t(cut);
            damaged = true;
        }
        next = range.Last + 1;
        // The loop works on copies and kept cannot pass the element being read, so the vector can
        // be compacted in place.
        aRanges[kept++] = range;
    }
    aRanges.resize(kept);
    return damaged;
}

// The ranges of formats 2, 4 and 12 (format 13 when aWithFormat13) as the subtable stores them.
std::vector<TCodeRange> StoredRanges(const std::string& aData, bool aWithFormat13, bool& aDamaged) {
    // A read past the end returns the ranges gathered so far, so a truncated subtable keeps its
    // readable beginning.
    TSubtableReader r{aData};
    std::vector<TCodeRange> out;
    uint32_t format = 0;
    if (!r.Get(0, 2, format)) return out;
    if (format == 2) {
        uint32_t length = 0;
        if (!r.Get(2, 2, length) || length < 512) return out;
        bool zeroTaken = false;
        for (uint32_t h = 0; h < 256; ++h) {
            uint32_t key = 0, first = 0, count = 0, delta = 0, offset = 0;
            if (!r.Get(6 + 2 * h, 2, key)) return out;
            // High bytes that do not lead a two-byte code share key 0, the subheader for single
            // bytes, so it is read just for the first of them.
            if (key == 0) {
                if (zeroTaken) continue;
                zeroTaken = true;
            }
            // The 6-byte header and 256 keys of 2 bytes end at 518, where the subheaders start.
            // The key is already a byte offset: key 8 leads to the subheader at 526.
            size_t sub = 518 + key;
            if (!r.Get(sub, 2, first) || !r.Get(sub + 2, 2, count) || !r.Get(sub + 4, 2, delta) ||
                !r.Get(sub + 6, 2, offset))
                return out;
            if (count == 0) continue;
            TCodeRange range;
            // High byte 0x81 with first 0x40 and count 0x3F gives the codes 0x8140 to 0x817E. If
            // the last code wraps past 0xFFFF and ends up below the first, the range is dropped.
            range.First = uint16_t(first + 256 * h);
            range.Last = uint16_t(first + 256 * h + count - 1);
            if (range.Last < range.First) continue;
            range.Delta = delta;
            // The range offset counts from its own field, 6 bytes into the subheader.
            range.GlyphArray = sub + 6 + offset;
            range.UsesArray = true;
            out.push_back(range);
        }
    } else if (format == 4) {
        uint32_t segX2 = 0;
        if (!r.Get(6, 2, segX2) || segX2 <= 3) return out;
        uint32_t segs = segX2 / 2;
        // The last segment is skipped, as format 4 closes with a segment for 0xFFFF that maps no
        // character.
        for (uint32_t s = 0; s + 1 < segs; ++s) {
            uint32_t end = 0, start = 0, delta = 0, offset = 0;
            // The four arrays follow one another, with 2 bytes of padding after the end codes. For
            // 3 segments the end codes start at 14, the start codes at 22, the deltas at 28 and
            // the range offsets at 34.
            size_t rangeField = 16 + 6 * size_t(segs) + 2 * s;
            if (!r.Get(14 + 2 * s, 2, end) || !r.Get(16 + 2 * size_t(segs) + 2 * s, 2, start) ||
                !r.Get(16 + 4 * size_t(segs) + 2 * s, 2, delta) || !r.Get(rangeField, 2, offset))
                return out;
            if (end < start) {
                aDamaged = true;
                continue;
            }
            out.push_back({start, end, delta, rangeField + offset, offset != 0});
        }
    } else if (format == 12 || (aWithFormat13 && format == 13)) {
        uint32_t groups = 0;
        if (!r.Get(12, 4, groups)) return out;
        groups = std::min<uint32_t>(groups, uint32_t(aData.size() / 12));
        for (uint32_t g = 0; g < groups; ++g) {
            uint32_t first = 0, last = 0, glyph = 0;
            if (!r.Get(16 + 12 * size_t(g), 4, first) || !r.Get(20 + 12 * size_t(g), 4, last) ||
                !r.Get(24 + 12 * size_t(g), 4, glyph))
                return out;
            // A group that merely ends beyond U+10FFFF is shortened; one that starts there or is
            // reversed is dropped.
            if (last < first || first > 0x10FFFF || last > 0x10FFFF) aDamaged = true;
            if (last < first || first > 0x10FFFF) continue;
            out.push_back({first, std::min<uint32_t>(last, 0x10FFFF), glyph, 0, false});
        }
    }
    return out;
}

// The ranges as the grid walks them: in code order, each code once, none beyond U+10FFFF;
// aDamaged tells whether the table had to be mended for that.
std::vector<TCodeRange> Ranges(const std::string& aData, bool aWithFormat13, bool* aDamaged = nullptr) {
    bool damaged = false;
    std::vector<TCodeRange> ranges = StoredRanges(aData, aWithFormat13, damaged);
    TSubtableReader r{aData};
    uint32_t format = 0;
    r.Get(0, 2, format);
    // Run for intact tables as well: this step guarantees the order and disjointness the binary
    // searches rely on.
    if (TakeEachCodeOnce(ranges, format)) damaged = true;
    if (aDamaged) *aDamaged = damaged;
    return ranges;
}

// Returns 0 where the subtable names no glyph and -1 where the glyph array entry lies past the end
// of the data.
int32_t GlyphOf(const std::string& aData, uint32_t aFormat, const TCodeRange& aRange, int64_t aCode) {
    TSubtableReader r{aData};
    if (aFormat == 12) return int32_t(aCode - aRange.First + aRange.Delta);
    // idDelta is added modulo 65536: code 0x41 with delta 0xFFC4 gives 0x10005, cut to glyph 5.
    if (aFormat == 4 && !aRange.UsesArray) return int32_t(uint16_t(aCode + aRange.Delta));
    if (aFormat == 2 && (aRange.First & 0xFF) + (aCode - aRange.First) > 255) return 0;
    uint32_t v = 0;
    if (!r.Get(aRange.GlyphArray + 2 * size_t(aCode - aRange.First), 2, v)) return -1;
    // An array entry of 0 means a missing glyph and stays 0; the delta applies to other entries.
    return v != 0 ? int32_t(uint16_t(v + aRange.Delta)) : 0;
}

} // namespace

// The mended ranges (without format 13) with the count of codes before each, so that a lookup
// is a binary search: the ranges are in code order and disjoint once mended.
struct TMendedCodeRanges {
    uint32_t Format = 0;
    std::vector<TCodeRange> Ranges;
    // One entry longer than Ranges, the last being the total. For ranges 32 to 126 and 160 to 255
    // it holds 0, 95, 191.
    std::vector<int64_t> Before;

    explicit TMendedCodeRanges(const std::string& aData) {
        TSubtableReader r{aData};
        r.Get(0, 2, Format);
        // Qualified because the member Ranges hides the function of that name.
        Ranges = fontengine::Ranges(aData, false);
        Before.reserve(Ranges.size() + 1);
        int64_t count = 0;
        for (const TCodeRange& range : Ranges) {
            Before.push_back(count);
            count += range.Last - range.First + 1;
        }
        Before.push_back(count);
    }
    // The first range that ends at or after aCode.
    size_t FirstEndingFrom(int64_t aCode) const {
        // Yields Ranges.size() when the last range ends before aCode, so callers compare before
        // indexing.
        return size_t(
            std::partition_point(Ranges.begin(), Ranges.end(),
                                 [aCode](const TCodeRange& aRange) { return aRange.Last < aCode; }) -
            Ranges.begin());
    }
    // The range holding the code of the given number in code order.
    size_t HoldingNumber(int64_t aNumber) const {
        // Needs 0 <= aNumber < Before.back(); the total is left out of the search. With Before 0,
        // 95, 191, number 94 finds range 0 and number 95 finds range 1.
        return size_t(std::upper_bound(Before.begin(), Before.end() - 1, aNumber) - Before.begin()) - 1;
    }
};

// Index 95 gives U+00A1, index 107 U+00AE and index 189 the first entry of the table, so U+00A0
// and U+00AD have no index.
int32_t AdobeWestern2Character(int64_t aIndex) {
    if (aIndex < 0 || aIndex > 244) return -1;
    if (aIndex < 95) return int32_t(0x20 + aIndex);                 // U+0020..U+007E
    if (aIndex < 95 + 12) return int32_t(0xA1 + aIndex - 95);       // U+00A1..U+00AC
    if (aIndex < 95 + 12 + 82) return int32_t(0xAE + aIndex - 107); // U+00AE..U+00FF
    return kWestern2Extra[size_t(aIndex - 189)];
}

int32_t AdobeWestern2Index(int64_t aCodePoint) {
    for (int32_t i = 244; i >= 0; --i)
        if (AdobeWestern2Character(i) == aCodePoint) return i;
    return -1;
}

// Also drops the extended block list, so the next build copies the global list afresh.
void TFontCharacterMappings::Clear() {
    fData.clear();
    fRanges.reset();
    fHasData = false;
    fAvailable.Clear();
    fExtended.reset();
    fUnknownBlocks.clear();
    fNumberOfGlyphs = 0;
}

void TFontCharacterMappings::Rebuild(int32_t aFontId, const std::string& aFullFontName, uint16_t aPlatformID,
                                     uint16_t aEncodingID, const std::string& aSubtable,
                                     int32_t aNumberOfGlyphs, int32_t aFontType) {
    // Font type 5 is the Type 1 case, which works without cmap data; for other types an empty
    // subtable is logged and leaves the object cleared.
    if (aFontType != 5 && aSubtable.empty()) {
        Clear();
        foundation::TObjectEx().LogFatal(
            "Unexpected summary for font (ffn: %s) with fontid %d - %d, as we need CMAPData!!!",
            {aFullFontName, aFontId, aFontType});
        return;
    }
    SetData(aPlatformID, aEncodingID, aSubtable, aNumberOfGlyphs, aFontType == 5);
    BuildUnicodeBlocksFromStream();
}

void TFontCharacterMappings::SetData(uint16_t aPlatformID, uint16_t aEncodingID, const std::string& aSubtable,
                                     int32_t aNumberOfGlyphs, bool aIsType1) {
    fData = aSubtable;
    // Parsed once here, because the lookups run per cell. It has to be replaced together with
    // fData, as the array positions in the ranges are offsets into those bytes.
    fRanges = std::make_shared<const TMendedCodeRanges>(fData);
    fHasData = !aSubtable.empty();
    fPlatformID = aPlatformID;
    fEncodingID = aEncodingID;
    fNumberOfGlyphs = aNumberOfGlyphs;
    fIsType1 = aIsType1;
}

int64_t TFontCharacterMappings::NumberOfCharacters() const {
    int64_t total = 0;
    for (size_t i = 0; i < fAvailable.Count(); ++i)
        if (fAvailable.Get(i).DisplayCount > 0) total += fAvailable.Get(i).DisplayCount;
    return total;
}

TAvailableUnicodeBlock* TFontCharacterMappings::FindAvailableBlock(int64_t aValue) const {
    for (size_t i = fAvailable.Count(); i-- > 0;)
        if (fAvailable.Get(i).Block->Holds(aValue)) return &fAvailable.Get(i);
    return nullptr;
}

// Spreads the codes a to b over the blocks they touch. With a block ending at 0x7F, the range 0x70
// to 0x8F adds 16 to that block and goes on at 0x80 with the next.
void TFontCharacterMappings::AddCharacterRange(int64_t a, int64_t b) {
    while (a <= b) {
        TAvailableUnicodeBlock* available = FindAvailableBlock(a);
        if (!available) {
            TUnicodeBlock* block = fExtended ? fExtended->GetUnicodeBlock(a) : nullptr;
            if (!block) {
                // Codes beyond every known block: one "Unknown" block for the rest of the range
                // up to the next known block, not one per code point.
                int64_t end = b;
                if (fExtended)
                    for (size_t i = 0; i < fExtended->Count(); ++i)
                        if (fExtended->Get(i).StartCode > a)
                            end = std::min<int64_t>(end, fExtended->Get(i).StartCode - 1);
                fUnknownBlocks.push_back(
                    std::make_unique<TUnicodeBlock>(int32_t(a), int32_t(end), 1, "Unknown"));
                block = fUnknownBlocks.back().get();
            }
            available = &fAvailable.Add(block, false, uint32_t(a));
        }
        int64_t end = available->Block->EndCode;
        if (end >= b) {
            available->DisplayCount += b - a + 1;
            return;
        }
        available->DisplayCount += end - a + 1;
        a = end + 1;
    }
}

void TFontCharacterMappings::BuildUnicodeBlocksFromStream() {
    fAvailable.Clear();
    fUnknownBlocks.clear();
    if (!fExtended) {
        fExtended = std::make_unique<TUnicodeBlocks>();
        if (UnicodeBlocks) fExtended->Extend(*UnicodeBlocks);
    }
    if (fIsType1) {
        fAvailable.Add(fExtended->AdobeWestern2UnicodeBlock(), false, 0x20).DisplayCount = 245;
        return;
    }
    if (!fHasData) {
        foundation::TObjectEx().LogError(
            "TFontCharacterMappings.BuildUnicodeBlocksFromStream while not Assigned(fPointerStream)!!!");
        throw foundation::Exception("Boo boo!");
    }
    TSubtableReader r{fData};
    uint32_t format = 0;
    if (!r.Get(0, 2, format)) return;
    // Format 0 counts its 256 codes whether or not they have a glyph.
    if (format == 0)
        AddCharacterRange(0, 255);
    else {
        bool damaged = false;
        for (const auto& range : Ranges(fData, true, &damaged))
            AddCharacterRange(range.First, range.Last);
        if (damaged)
            foundation::TObjectEx().LogWarning(
                "Damaged cmap subtable (format %d): ranges beyond U+10FFFF, reversed, out of order or "
                "overlapping were cut or dropped",
                {format});
    }
    if (unsigned codePage = CmapCodePage(fPlatformID, fEncodingID)) {
        // The codes counted so far belong to a code page, not to Unicode, so their split over
        // Unicode blocks means nothing. Just the total is kept and given to one block.
        int64_t count = NumberOfCharacters();
        fAvailable.Clear();
        TUnicodeBlock* block = codePage == 936   ? fExtended->PRCBlock()
                               : codePage == 950 ? fExtended->Big5Block()
                                                 : fExtended->WansungBlock();
        fAvailable.Add(block, false, 0).DisplayCount = count;
    }
}

TGlyphIndexAndCharMapping TFontCharacterMappings::GetGlyphIndexFromGridUnicodeBlock(int64_t aStart,
                                                                                    int64_t aOffset) const {
    TGlyphIndexAndCharMapping result;
    if (fIsType1) return {-1, AdobeWestern2Character(aOffset)};
    TSubtableReader r{fData};
    uint32_t format = 0;
    if (!fHasData || !r.Get(0, 2, format)) return result;
    if (format == 0) {
        result = {-1, -1};
        int64_t code = aStart + aOffset;
        uint32_t length = 0, glyph = 0;
        // 262 is the 6-byte header plus one glyph byte for each of 256 codes.
        if (code >= 0 && code <= 255 && r.Get(2, 2, length) && length == 262 &&
            r.Get(6 + size_t(code), 1, glyph))
            result = {int32_t(glyph), code};
    } else if (format == 2 || format == 4 || format == 12) {
        result = {-1, -1};
        const TMendedCodeRanges& mended = *fRanges;
        const std::vector<TCodeRange>& ranges = mended.Ranges;
        // Ranges that end before the start take no part in the walk.
        const size_t first = mended.FirstEndingFrom(aStart);
        if (aOffset >= 0 && first < ranges.size()) {
            // The offset counts mapped codes from the start (or the first range after it).
            const int64_t from = std::max(aStart, ranges[first].First);
            // With ranges 32 to 126 and 160 to 255, start 32 and offset 100 give number 100; that
            // lies in the second range, which has 95 codes before it, so the code is 160 + 5 =
            // 165.
            const int64_t number = mended.Before[first] + (from - ranges[first].First) + aOffset;
            if (number < mended.Before.back()) {
                const TCodeRange& range = ranges[mended.HoldingNumber(number)];
                const int64_t code = range.First + (number - mended.Before[size_t(&range - ranges.data())]);
                result = {GlyphOf(fData, format, range, code), code};
            }
        } else if (aOffset < 0) {
            int64_t a = aStart, rest = aOffset;
            for (size_t i = first; i < ranges.size(); ++i) {
                const TCodeRange& range = ranges[i];
                if (a < range.First || a > range.Last) continue;
                result = {GlyphOf(fData, format, range, a + rest), a + rest};
                break;
            }
        }
    }
    // The glyph was looked up by the native code, so the conversion has to come last. A code the
    // page cannot convert gives -1 while the glyph index stays.
    if (unsigned codePage = CmapCodePage(fPlatformID, fEncodingID); codePage && result.CharMapping >= 0)
        result.CharMapping = CodePageCharToUnicode(int32_t(result.CharMapping), codePage);
    return result;
}

// Besides the glyph, reports the neighbouring mapped codes. With ranges 32 to 126 and 160 to 255,
// code 126 has index 94, previous 125 and next 160; the unmapped 130 gets no index, but previous
// 126 and next 160.
TCharacterMappingInfo TFontCharacterMappings::GetGlyphIndexFromStream(int64_t aCodePoint) const {
    TCharacterMappingInfo info;
    if (fIsType1) {
        info.UnicodeMappingIndex = AdobeWestern2Index(aCodePoint);
        return info;
    }
    TSubtableReader r{fData};
    uint32_t format = 0;
    if (!fHasData || !r.Get(0, 2, format) || (format != 4 && format != 12)) return info;
    const TMendedCodeRanges& mended = *fRanges;
    const std::vector<TCodeRange>& ranges = mended.Ranges;
    const size_t at = mended.FirstEndingFrom(aCodePoint);
    // Holds for an unmapped code and for the first code of a range; a code further inside replaces
    // it below.
    if (at > 0) info.PreviousCharacterValue = ranges[at - 1].Last;
    if (at == ranges.size()) return info;
    const TCodeRange& range = ranges[at];
    if (range.First > aCodePoint) {
        info.NextCharacterValue = range.First;
        return info;
    }
    info.UnicodeMappingIndex = int32_t(mended.Before[at] + aCodePoint - range.First);
    info.GlyphIndex = GlyphOf(fData, format, range, aCodePoint);
    if (aCodePoint > range.First) info.PreviousCharacterValue = aCodePoint - 1;
    if (aCodePoint < range.Last)
        info.NextCharacterValue = aCodePoint + 1;
    else if (at + 1 < ranges.size())
        info.NextCharacterValue = ranges[at + 1].First;
    return info;
}

// ---- Grid --------------------------------------------------------------------------------------

namespace {

// Rounds up: 95 characters in 16 columns take 94 / 16 + 1 = 6 rows. Blocks without characters take
// none.
int64_t RowsOf(const TAvailableUnicodeBlock& aBlock, int aColumns) {
    return aBlock.DisplayCount > 0 && aColumns > 0 ? (aBlock.DisplayCount - 1) / aColumns + 1 : 0;
}

} // namespace

uint64_t CharacterGridSize(const TFontCharacterMappings& aMappings, int aColumns) {
    uint64_t rows = 0, total = 0;
    for (size_t i = 0; i < aMappings.UnicodeBlockCount(); ++i) {
        rows += uint64_t(RowsOf(aMappings.GetUnicodeBlock(i), aColumns));
        if (aMappings.GetUnicodeBlock(i).DisplayCount > 0)
            total += uint64_t(aMappings.GetUnicodeBlock(i).DisplayCount);
    }
    // Packs two numbers: the character total in the upper 32 bits, the row count in the lower.
    return (total << 32) | (rows & 0xFFFFFFFF);
}

// Blocks start on a row of their own: with blocks of 6 and 3 rows, row 7 is row 1 of the second. A
// row past the end gives the last block with a row number beyond its size; a negative row gives
// null and -1.
TAvailableUnicodeBlock* CharacterGridRowBlock(const TFontCharacterMappings& aMappings, int aColumns,
                                              int64_t aRow, int64_t& aRowInBlock) {
    aRowInBlock = -1;
    TAvailableUnicodeBlock* found = nullptr;
    int64_t first = 0;
    for (size_t i = 0; i < aMappings.UnicodeBlockCount(); ++i) {
        TAvailableUnicodeBlock& block = aMappings.GetUnicodeBlock(i);
        int64_t rows = RowsOf(block, aColumns);
        if (rows == 0) continue;
        if (first > aRow) break;
        found = &block;
        aRowInBlock = aRow - first;
        first += rows;
    }
    return found;
}

bool IsCharacterGridBlockRow(const TFontCharacterMappings& aMappings, int aColumns, int64_t aRow) {
    if (aRow == 0) return true;
    int64_t first = 0;
    for (size_t i = 0; i < aMappings.UnicodeBlockCount(); ++i) {
        first += RowsOf(aMappings.GetUnicodeBlock(i), aColumns);
        if (first == aRow) return true;
    }
    return false;
}

TGlyphIndexAndCharMapping CharacterGridCellMapping(const TFontCharacterMappings& aMappings, int aColumns,
                                                   int64_t aColumn, int64_t aRow) {
    if (aMappings.IsType1()) return {-1, AdobeWestern2Character(aColumn + int64_t(aColumns) * aRow)};
    TGlyphIndexAndCharMapping result;
    int64_t d = -1;
    TAvailableUnicodeBlock* block = CharacterGridRowBlock(aMappings, aColumns, aRow, d);
    if (d >= 0 && block) {
        int64_t index = aColumn + int64_t(aColumns) * d;
        // The rest of a block's final row has no characters, and neither has a row past the end of
        // the grid.
        if (index < block->DisplayCount)
            result = aMappings.GetGlyphIndexFromGridUnicodeBlock(block->FirstCharacter, index);
        else
            result.GlyphIndex = -1;
    }
    if (result.GlyphIndex == -2)
        result.CharMapping = aMappings.UnicodeBlockCount() > 0 ? aColumn + int64_t(aColumns) * aRow : -1;
    return result;
}

std::string CharacterGridRowCaption(const TFontCharacterMappings& aMappings, int aColumns, int64_t aRow) {
    if (aMappings.UnicodeBlockCount() == 0) return "Font not available";
    int64_t d = -1;
    TAvailableUnicodeBlock* block = CharacterGridRowBlock(aMappings, aColumns, aRow, d);
    if (!block) return {};
    return foundation::Format("%s (%d of %d)", {block->Block->BlockName, block->DisplayCount,
                                                block->MaxSizeAndCharacterDisplayCount()});
}

// ---- Cell text ---------------------------------------------------------------------------------

bool IsValidCharacter(int64_t c) {
    return c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xFDD0 && c <= 0xFDEF) &&
           c != 0xFFFE && c != 0xFFFF;
}

char16_t HighSurrogate(int64_t aCodePoint) {
    // Needs a code point from U+10000 up. U+1F600 less 0x10000 is 0xF600, whose upper bits are
    // 0x3D, giving 0xD83D; the low half below is 0xDE00.
    return char16_t(0xD800 + ((aCodePoint - 0x10000) >> 10));
}
char16_t LowSurrogate(int64_t aCodePoint) {
    return char16_t(0xDC00 + (aCodePoint & 0x3FF));
}

std::string CodepointToDisplayText(int64_t aCodePoint, bool aSymbol) {
    if (!IsValidCharacter(aCodePoint)) return " ";
    // Symbol fonts keep their characters at U+F000 plus the byte, so U+F041 shows as A; outside
    // U+F020 to U+F07E a blank is shown.
    if (aSymbol)
        return aCodePoint >= 0xF020 && aCodePoint <= 0xF07E ? std::string(1, char(aCodePoint - 0xF000)) : " ";
    if (aCodePoint < 0x10000) return foundation::Utf16ToUtf8(std::u16string(1, char16_t(aCodePoint)));
    return foundation::Utf16ToUtf8(std::u16string{HighSurrogate(aCodePoint), LowSurrogate(aCodePoint)});
}

void CharacterCellText(const TGlyphIndexAndCharMapping& aCell, bool aGlyph, std::u16string& aText,
                       uint32_t& aDrawFlags) {
    // A character of one UTF-16 unit can be drawn as text. Characters above U+FFFF that have a
    // glyph go by glyph index instead.
    if (!aGlyph && (aCell.GlyphIndex < 0 || (aCell.CharMapping >= 1 && aCell.CharMapping <= 0xFFFF))) {
        aText = foundation::Utf8ToUtf16(CodepointToDisplayText(aCell.CharMapping, false));
        return;
    }
    aText = std::u16string(1, char16_t(aCell.GlyphIndex));
    aDrawFlags |= cGlyphIndexTextFlag;
}

std::string CharacterCodeText(int64_t aCodePoint, bool aSymbol, bool aHex) {
    if (aCodePoint < 0) return {};
    // Symbol code U+F041 is reported as 0x41, its byte within the symbol range.
    if (aSymbol && aCodePoint > 0xEFFF) aCodePoint -= 0xF000;
    return foundation::FormatHexOrDecimal(aCodePoint, aHex);
}

std::string PrintableLatin1Text(int64_t aCodePoint, bool aSymbol) {
    if (aSymbol && aCodePoint > 0xEFFF) aCodePoint -= 0xF000;
    // Codes below 32, from 127 to 159 and above 255 give empty text, unlike
    // CodepointToDisplayText, which gives a blank for what it cannot show.
    if ((aCodePoint >= 32 && aCodePoint <= 126) || (aCodePoint >= 160 && aCodePoint <= 255))
        return foundation::Utf16ToUtf8(std::u16string(1, char16_t(aCodePoint)));
    return {};
}

} // namespace fontengine
