/*
 * Parses and writes the binary cmap subtable formats, with one in-memory list of code to glyph
 * mappings between them, and edits that list. LoadFromStream resets the read state, reads the
 * format field and hands over to a format reader; mappings then enter the list through AddRead or
 * AddReadRun, which share one budget of visited codes and tell the reader to stop once it is
 * spent. SaveToStream sorts the list before it picks a writer, because duplicate removal and run
 * building compare neighbours only. Lengths are patched in after the data, so a subtable has to be
 * the last thing in its stream while it is written.
 */
#include "fontengine/charmap/cmapencodingsubtable.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/format2mappinggroups.h"

#include <algorithm>

namespace fontengine {

using foundation::TMemoryStream;
using foundation::TStream;

namespace {

// Codes a read may visit in one subtable: twice the Unicode code space. Real maps stay far
// below; overlapping format 4 segments or format 12/13 groups could otherwise expand a small
// hostile subtable into billions of mappings.
constexpr uint64_t kMaxCodesVisited = 2 * 0x110000;
// The same for format 4, whose codes lie in the Basic Multilingual Plane: its segments overlap
// only in broken or hostile files.
constexpr uint64_t kMaxFormat4CodesVisited = 2 * 0x10000;
// Codes of one subtable reported one by one as mapping to an invalid glyph; a hostile segment
// would otherwise add a warning for each of its codes.
constexpr uint64_t kMaxInvalidGlyphWarnings = 64;

void InvalidGlyph(uint16_t aFormat, int64_t aGlyph) {
    TWarningCollector::AddFmt("[cmap encoding format %d] A character maps to an invalid glyphindex %d.",
                              {int(aFormat), aGlyph});
}

// The sorted mappings a writer encodes: one per code (the first, as lookups answer), codes in
// aFirst..aLast only, so every written code maps as the list does.
std::vector<TCharacterToGlyphIndexMapping> WritableMappings(const TCharacterToGlyphIndexMappings& aMappings,
                                                            int32_t aFirst, int32_t aLast) {
    std::vector<TCharacterToGlyphIndexMapping> out;
    out.reserve(aMappings.Count());
    for (const auto& m : aMappings.Items()) {
        if (m.Character < aFirst || m.Character > aLast) continue;
        // Compares with the last kept entry only, which finds every duplicate just because
        // SaveToStream has sorted the list first. On an unsorted list repeated codes would slip
        // through and break the runs built from the result.
        if (!out.empty() && out.back().Character == m.Character) continue;
        out.push_back(m);
    }
    return out;
}

} // namespace

// Takes the length from the stream's size, not its position, so it has to run after the last byte
// of the subtable is written and before anything follows it. With aStart 100 and a stream of 144
// bytes it stores 44.
void PatchLength32(TStream& aStream, int64_t aAt, int64_t aStart) {
    int64_t size = aStream.Size();
    aStream.SetPosition(aAt);
    WriteUInt32BE(aStream, uint32_t(size - aStart));
    aStream.SetPosition(size);
}

// The 16-bit counterpart for formats 0, 4 and 6, with the same demand that the subtable ends the
// stream. A format 0 subtable started at 100 ends at 362, which gives 262.
void PatchLength16(TStream& aStream, int64_t aAt, int64_t aStart) {
    int64_t size = aStream.Size();
    aStream.SetPosition(aAt);
    WriteUInt16BE(aStream, uint32_t(size - aStart));
    aStream.SetPosition(size);
}

// ---- Reading -----------------------------------------------------------------------------------

void TCmapEncodingSubTable::LoadFromStream(TStream& aStream, uint32_t aInitialNumGlyphs, uint64_t aMaxCodes) {
    // Only the mappings are emptied here; the variation sequences are cleared in the format 14
    // branch alone, so reading another format leaves the old ones in place.
    fMappings.Clear();
    fReadNumGlyphs = aInitialNumGlyphs;
    fReadVisited = 0;
    fReadInvalid = 0;
    // The caller's bound can only tighten the built-in one. LoadFormat4 may lower this field
    // further, and the check at the end of this method uses the lowered value.
    fReadMaxCodes = std::min(aMaxCodes, kMaxCodesVisited);
    // Remembers where the format field lies, because the format 14 reader gets this position as
    // the start of the subtable.
    int64_t start = aStream.Position();
    fSubTableFormat = ReadUInt16BE(aStream);
    switch (fSubTableFormat) {
    case 0:
        LoadFormat0(aStream);
        break;
    case 2:
        LoadFormat2(aStream, start);
        break;
    case 4:
        LoadFormat4(aStream);
        break;
    case 6:
        LoadFormat6(aStream);
        break;
    case 12:
    case 13:
        LoadFormat12Or13(aStream);
        break;
    case 14:
        fUnicodeVariationSequences.Clear();
        if (!fUnicodeVariationSequences.LoadFromStream(aStream, start))
            TWarningCollector::AddFmt("[cmap encoding format %d] invalid character range %d-%d.",
                                      {14, int64_t(fUnicodeVariationSequences.Count()), int64_t(0)});
        break;
    default:
        TWarningCollector::AddFmt("Unsupported cmap encoding format: Format %d", {int(fSubTableFormat)});
        // An unknown format leaves an empty list marked as format 4, so a later save writes a
        // valid format number instead of the unknown one.
        fSubTableFormat = 4;
        break;
    }
    // The adders push the counter one past the bound to signal that the read was cut short. It is
    // set back here so that CodesVisited never reports more than the bound: with a bound of 1000,
    // a cut read ends at 1001 and is reported as 1000.
    if (fReadVisited > fReadMaxCodes) {
        fReadVisited = fReadMaxCodes;
        TWarningCollector::AddFmt("[cmap encoding format %d] invalid character range %d-%d.",
                                  {int(fSubTableFormat), int64_t(0), int64_t(fReadVisited)});
    }
}

bool TCmapEncodingSubTable::AddRead(int32_t aCharacter, uint32_t aGlyphIndex) {
    // Counts before testing the glyph, so codes that are dropped use up the budget as well. False
    // means the budget is spent and the caller has to stop reading.
    if (++fReadVisited > fReadMaxCodes) return false;
    // The second test holds even without a glyph count, because the list stores 16-bit indexes and
    // the cast below would otherwise fold 0x10005 to 5.
    if ((fReadNumGlyphs != 0 && aGlyphIndex >= fReadNumGlyphs) || aGlyphIndex > 0xFFFF) {
        if (++fReadInvalid <= kMaxInvalidGlyphWarnings) InvalidGlyph(fSubTableFormat, aGlyphIndex);
        // A dropped mapping is no reason to stop: true lets the reader go on with the next code.
        return true;
    }
    fMappings.Add(aCharacter, uint16_t(aGlyphIndex));
    return true;
}

// Adds as much of the run as the budget allows. With 10 codes of room and a run of 25, the first
// 10 are added, the counter ends one past the bound and the result is false. The glyph test is not
// repeated here, so callers have to pass only glyphs that meet it.
bool TCmapEncodingSubTable::AddReadRun(int32_t aFirst, uint32_t aGlyphIndex, uint64_t aCount, bool aSameGlyph) {
    // The inner min keeps the unsigned subtraction from wrapping when the counter already stands
    // past the bound.
    const uint64_t room = fReadMaxCodes - std::min(fReadVisited, fReadMaxCodes);
    const uint64_t take = std::min(aCount, room);
    fMappings.AddRun(aFirst, aGlyphIndex, size_t(take), aSameGlyph);
    fReadVisited += take;
    if (take == aCount) return true;
    ++fReadVisited; // the first code past the bound, as AddRead counts it
    return false;
}

void TCmapEncodingSubTable::LoadFormat0(TStream& aStream) {
    uint16_t length = ReadUInt16BE(aStream);
    fSubTableLanguage = ReadUInt16BE(aStream);
    // Format, length and language take 6 bytes, so a length up to 6 leaves no glyph bytes.
    if (length <= 6) {
        TWarningCollector::AddFmt("Cmap Format 0 seems to be empty as the length value is %d bytes",
                                  {int(length)});
        return;
    }
    int count = length - 6;
    // 6 header bytes and 256 glyph bytes make 262; from 263 on the surplus is ignored with a
    // warning.
    if (length >= 263) {
        TWarningCollector::AddFmt(
            "Length Cmap Format 0 is limited to 256 glyphs, while this table has a length value of %d bytes",
            {int(length)});
        count = 256;
    }
    // A table cut off by the end of the stream yields the codes whose bytes are there, instead of
    // mappings made up from missing data.
    count = int(std::min<int64_t>(count, Remaining(aStream)));
    for (int code = 0; code < count; ++code)
        AddRead(code, ReadByte(aStream));
}

// Walks the 256 high bytes, each of which has a key giving the byte offset of its subheader. A
// subheader covers entryCount low bytes from firstCode, so high byte 0x81 with firstCode 0x40 and
// k 2 gives code 0x8142.
void TCmapEncodingSubTable::LoadFormat2(TStream& aStream, int64_t aStart) {
    (void)aStart;
    uint16_t length = ReadUInt16BE(aStream);
    fSubTableLanguage = ReadUInt16BE(aStream);
    // The 256 keys alone take 512 bytes, so a shorter length cannot hold the format.
    if (length < 512) return;
    uint16_t keys[256];
    for (auto& k : keys)
        k = ReadUInt16BE(aStream);
    int64_t subHeaders = aStream.Position();
    bool zeroTaken = false;
    for (int h = 0; h < 256; ++h) {
        // Key 0 selects the first subheader, and many high bytes may share it. Only the first of
        // them is expanded; the others would repeat the same glyphs under further codes.
        if (keys[h] == 0) {
            if (zeroTaken) continue;
            zeroTaken = true;
        }
        aStream.SetPosition(subHeaders + keys[h]);
        uint16_t firstCode = ReadUInt16BE(aStream);
        uint16_t entryCount = ReadUInt16BE(aStream);
        int16_t idDelta = ReadInt16BE(aStream);
        int64_t rangeField = aStream.Position();
        uint16_t idRangeOffset = ReadUInt16BE(aStream);
        if (entryCount == 0) continue;
        // The offset counts from the position of the idRangeOffset field itself, not from the
        // start of the subtable, which is why that position was saved before the field was read.
        aStream.SetPosition(rangeField + idRangeOffset);
        // The low byte has to stay within 255; beyond that the sum would run into the codes of the
        // next high byte.
        for (int k = 0; k < entryCount && firstCode + k <= 255; ++k) {
            uint16_t v = ReadUInt16BE(aStream);
            if (v == 0) continue;
            // The delta is added modulo 65536: v 10 with idDelta -3 gives 7, and a sum below zero
            // wraps round to a high index.
            uint32_t glyph = uint16_t(v + idDelta);
            // Format 2 keeps no mappings to glyph 0.
            if (glyph == 0) continue;
            if (!AddRead(h * 256 + firstCode + k, glyph)) return;
        }
    }
}

// Reads the segments from four parallel arrays, one entry per segment in each: end codes, start
// codes, deltas and range offsets. A segment finds its glyphs either by adding a delta to the code
// or in the glyph array that its range offset points to.
void TCmapEncodingSubTable::LoadFormat4(TStream& aStream) {
    // The format field has been consumed already; going back over its 2 bytes makes the offsets
    // below count from the start of the subtable.
    int64_t start = aStream.Position() - 2;
    ReadUInt16BE(aStream); // length
    fSubTableLanguage = ReadUInt16BE(aStream);
    // The file stores twice the number of segments.
    uint16_t segCount = ReadUInt16BE(aStream) / 2;
    TSearchHeader stored;
    stored.searchRange = ReadUInt16BE(aStream);
    stored.entrySelector = ReadUInt16BE(aStream);
    stored.rangeShift = ReadUInt16BE(aStream);
    TSearchHeader expected = CalcSearchRange(segCount, 2);
    if (stored.searchRange != expected.searchRange)
        TWarningCollector::AddFmt(
            "Integrity: Cmap SubtableFormat4 SearchRange not correct (%d should be %d).",
            {int(stored.searchRange), int(expected.searchRange)});
    if (stored.entrySelector != expected.entrySelector)
        TWarningCollector::AddFmt(
            "Integrity: Cmap SubtableFormat4 EntrySelector not correct (%d should be %d).",
            {int(stored.entrySelector), int(expected.entrySelector)});
    if (stored.rangeShift != expected.rangeShift)
        TWarningCollector::AddFmt("Integrity: Cmap SubtableFormat4 RangeShift not correct (%d should be %d).",
                                  {int(stored.rangeShift), int(expected.rangeShift)});
    if (segCount == 0) RaiseFontException("Cmap Format 4 NumberOfSegments=0 !");
    // The last segment is the terminator, so a lone segment carries no mappings.
    if (segCount == 1) return;
    fReadMaxCodes = std::min(fReadMaxCodes, kMaxFormat4CodesVisited);
    // Seven 16-bit fields come before the end codes, and a 2-byte pad separates these from the
    // start codes. With 3 segments the end codes lie at 14, the pad at 20, the start codes at 22,
    // the deltas at 28 and the range offsets at 34, all relative to start.
    int64_t ends = start + 14;
    int64_t starts = ends + 2 * int64_t(segCount) + 2;
    int64_t deltas = starts + 2 * int64_t(segCount);
    int64_t ranges = deltas + 2 * int64_t(segCount);
    // The arrays are read in place, each field where a seek and a read of the stream would find
    // it (zero past the end); the stream is left where the last of those reads would leave it.
    aStream.SetPosition(start);
    const TBigEndianBlock block(aStream, Remaining(aStream));
    const int64_t size = start + int64_t(block.Size());
    int64_t position = start;
    // Takes an absolute stream position and returns the value there, moving position on as a real
    // read would. aAt is passed by value, so read(position) can change position while it works.
    auto read = [&](int64_t aAt) {
        position = aAt < size ? std::min(aAt + 2, size) : aAt;
        return block.UInt16(size_t(aAt - start));
    };
    // Sets the stream position on every way out, including the early returns when the budget is
    // spent. It refers to position, which has to be declared first so that it outlives this
    // object.
    struct TLeave {
        TStream& Stream;
        const int64_t& Position;
        ~TLeave() { Stream.SetPosition(Position); }
    } leave{aStream, position};
    uint16_t pad = read(ends + 2 * int64_t(segCount));
    if (pad != 0)
        TWarningCollector::AddFmt("[cmap encoding format 4] ReservedPad in cmap should be 0 but is %d",
                                  {int(pad)});
    // The bound leaves out the last segment, the terminator.
    for (int seg = 0; seg + 1 < segCount; ++seg) {
        uint16_t endCode = read(ends + 2 * seg);
        uint16_t startCode = read(starts + 2 * seg);
        uint16_t idDelta = read(deltas + 2 * seg);
        int64_t rangeField = ranges + 2 * seg;
        uint16_t idRangeOffset = read(rangeField);
        // A reversed segment covers no codes, and the count computed below would wrap for it.
        if (endCode < startCode) continue;
        if (idRangeOffset == 0) {
            // A delta segment whose glyphs all pass the glyph test is added in one piece.
            const uint32_t first = uint16_t(startCode + idDelta), count = uint32_t(endCode) - startCode + 1;
            // With a glyph count set, the run must neither wrap past 65535 nor reach the count.
            // Codes 65 to 90 with idDelta 65507 start at glyph 36, so first + count is 62 and the
            // run goes in whole if there are at least 62 glyphs. Otherwise the loop below tests
            // code by code, so that valid glyphs are kept and the others reported.
            if (fReadNumGlyphs == 0 || (first + count <= 0x10000 && first + count <= fReadNumGlyphs)) {
                if (!AddReadRun(int32_t(startCode), first, count, false)) return;
                continue;
            }
        } else {
            // Like the offset in format 2, this one counts from its own field. It is set once per
            // segment; the loop below then reads one glyph after another from there.
            position = rangeField + idRangeOffset;
        }
        // The counter is 32 bits wide because endCode may be 0xFFFF: a 16-bit counter would wrap
        // to 0 and never leave the loop.
        for (uint32_t c = startCode; c <= endCode; ++c) {
            uint32_t glyph;
            if (idRangeOffset == 0) {
                glyph = uint16_t(c + idDelta);
            } else {
                // Reads on from where the last one stopped, as the stream would.
                uint16_t v = read(position);
                // A stored 0 means the missing glyph and takes no delta; other values are shifted
                // modulo 65536.
                glyph = v == 0 ? 0 : idDelta == 0 ? v : uint16_t(v + idDelta);
            }
            if (!AddRead(int32_t(c), glyph)) return;
        }
    }
}

void TCmapEncodingSubTable::LoadFormat6(TStream& aStream) {
    uint16_t length = ReadUInt16BE(aStream);
    fSubTableLanguage = ReadUInt16BE(aStream);
    if (length == 0) return;
    uint16_t firstCode = ReadUInt16BE(aStream);
    uint16_t entryCount = ReadUInt16BE(aStream);
    // Limits the entry count to the 2-byte glyph indexes the stream still holds.
    int64_t count = std::min<int64_t>(entryCount, Remaining(aStream) / 2);
    for (int64_t k = 0; k < count; ++k)
        if (!AddRead(int32_t(firstCode + k), ReadUInt16BE(aStream))) return;
}

// Both formats store groups of first code, last code and glyph. In format 12 the glyph rises with
// the code, in format 13 all codes of a group share it: the group 65, 67, 5 gives glyphs 5, 6, 7
// in the first and 5, 5, 5 in the second.
void TCmapEncodingSubTable::LoadFormat12Or13(TStream& aStream) {
    bool constant = fSubTableFormat == 13;
    ReadUInt16BE(aStream); // reserved
    ReadUInt32BE(aStream); // length
    fSubTableLanguage = ReadUInt32BE(aStream);
    uint32_t groups = ReadUInt32BE(aStream);
    // A group count larger than the stream can hold is cut to the whole groups left, so the block
    // below asks only for bytes that exist.
    if (!HasBytes(aStream, groups, 12)) groups = uint32_t(Remaining(aStream) / 12);
    // Glyph indexes at or above this fail the test; the mapping list holds 16-bit indexes.
    uint64_t limit = fReadNumGlyphs != 0 ? std::min<uint64_t>(fReadNumGlyphs, 0x10000) : 0x10000;
    // The groups are read in place; the stream is left after the last group read.
    const int64_t groupsAt = aStream.Position();
    const TBigEndianBlock block(aStream, 12 * int64_t(groups));
    uint32_t g = 0;
    struct TLeave {
        TStream& Stream;
        const int64_t At;
        const uint32_t& Read;
        ~TLeave() { Stream.SetPosition(At + 12 * int64_t(Read)); }
    } leave{aStream, groupsAt, g};
    {
        // Room for the mappings the groups add, within the bound a read may visit.
        uint64_t codes = 0;
        const uint64_t room = fReadMaxCodes - std::min(fReadVisited, fReadMaxCodes);
        for (uint32_t k = 0; k < groups && codes < room; ++k) {
            const uint32_t first = block.UInt32(12 * size_t(k)), last = block.UInt32(12 * size_t(k) + 4);
            const uint32_t glyph = block.UInt32(12 * size_t(k) + 8);
            if (first > last || last > 0x10FFFF || glyph >= limit) continue;
            // Widened to 64 bits before the arithmetic, so that adding up many large groups cannot
            // overflow.
            const uint64_t count = uint64_t(last) - first + 1;
            codes += constant ? count : std::min<uint64_t>(count, limit - glyph);
        }
        fMappings.Reserve(size_t(std::min(codes, room)));
    }
    for (; g < groups;) {
        // Steps g before the group is examined, so the stream ends up behind this group even when
        // the loop returns early.
        const size_t at = 12 * size_t(g++);
        uint32_t first = block.UInt32(at);
        uint32_t last = block.UInt32(at + 4);
        uint32_t glyph = block.UInt32(at + 8);
        if (first > 0x10FFFF || last > 0x10FFFF) {
            TWarningCollector::AddFmt("[cmap encoding format %d] invalid character range %d-%d.",
                                      {int(fSubTableFormat), int64_t(first), int64_t(last)});
            continue;
        }
        if (last < first) continue;
        // Codes whose glyph fails the test are reported once per group instead of visited.
        uint64_t count = uint64_t(last) - first + 1;
        // Valid codes form the front part of the group, as glyphs only rise or stay the same. With
        // limit 100, glyph 90 and 20 codes, format 12 keeps 10 and reports glyph 100 as the first
        // invalid one; format 13 keeps all 20.
        uint64_t valid = glyph >= limit ? 0 : constant ? count : std::min<uint64_t>(count, limit - glyph);
        if (valid < count) InvalidGlyph(fSubTableFormat, constant ? glyph : int64_t(glyph) + int64_t(valid));
        if (!AddReadRun(int32_t(first), glyph, valid, constant)) return;
    }
}

// ---- Writing -----------------------------------------------------------------------------------

void TCmapEncodingSubTable::SaveToStream(TStream& aStream) {
    // Has to come before the writers, which rely on the order. It reorders the list of this
    // object, so indexes used with Get before a save may name other mappings after it.
    fMappings.SortTheMappings();
    int64_t start = aStream.Position();
    WriteUInt16BE(aStream, fSubTableFormat);
    switch (fSubTableFormat) {
    case 0:
        SaveFormat0(aStream, start);
        break;
    case 2: {
        // The language and the mappings go to the group builder, which writes everything after the
        // format field.
        TFormat2MappingGroups groups(fSubTableLanguage, fMappings);
        groups.SaveFormat(aStream, start);
        break;
    }
    case 4:
        SaveFormat4(aStream, start);
        break;
    case 6:
        SaveFormat6(aStream, start);
        break;
    case 12:
    case 13:
        SaveFormat12Or13(aStream, start);
        break;
    case 14:
        fUnicodeVariationSequences.SaveToStream(aStream, start);
        break;
    default:
        DebugMessageFmt("Unsupported cmap encoding format: Format %d Version %d",
                        {int(fSubTableFormat), int64_t(fSubTableLanguage)});
        break;
    }
    aStream.SetPosition(aStream.Size());
}

void TCmapEncodingSubTable::SaveFormat0(TStream& aStream, int64_t aStart) const {
    // Holds the place of the length until PatchLength16 fills it in at aStart + 2.
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, fSubTableLanguage);
    uint8_t glyphs[256] = {};
    // Codes above 255 are left out, and a glyph above 255 does not fit a byte, so its code keeps
    // the 0 from the initialiser and reads as the missing glyph.
    for (const auto& m : WritableMappings(fMappings, 0, 255))
        if (m.GlyphIndex <= 255) glyphs[m.Character] = uint8_t(m.GlyphIndex);
    aStream.WriteBuffer(glyphs, 256);
    PatchLength16(aStream, aStart + 2, aStart);
}

void TCmapEncodingSubTable::SaveFormat6(TStream& aStream, int64_t aStart) const {
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, fSubTableLanguage);
    int first = -1, last = -1;
    // Finds the lowest and highest mapped code, looking at single-byte codes only; codes from 256
    // up are not written in this format.
    for (int code = 0; code < 256; ++code)
        if (GetGlyphIndex(code) >= 0) {
            if (first < 0) first = code;
            last = code;
        }
    // Without a mapped code in that range, one entry is still written: code 0 with glyph 0.
    if (first < 0) {
        WriteUInt16BE(aStream, 0);
        WriteUInt16BE(aStream, 1);
        WriteUInt16BE(aStream, 0);
    } else {
        WriteUInt16BE(aStream, uint32_t(first));
        WriteUInt16BE(aStream, uint32_t(last - first + 1));
        // Codes in a gap must be written too, as the array is dense. With only 65 and 67 mapped,
        // three entries follow, and the -1 looked up for 66 becomes glyph 0.
        for (int code = first; code <= last; ++code)
            WriteUInt16BE(aStream, uint32_t(std::max(0, GetGlyphIndex(code))));
    }
    PatchLength16(aStream, aStart + 2, aStart);
}

namespace {

// The default values form the end marker, a delta segment covering just 0xFFFF; Next returns it
// when the mappings run out.
struct TFormat4Segment {
    uint16_t StartCode = 0xFFFF, EndCode = 0xFFFF;
    bool IsArray = false;
    size_t First = 0, Last = 0; // mapping indexes of an array segment
};

// Cuts the sorted, one-per-code mappings into delta and array segments.
class TFormat4SegmentBuilder {
public:
    explicit TFormat4SegmentBuilder(const std::vector<TCharacterToGlyphIndexMapping>& aMappings)
        : m(aMappings) {}

    // Returns the segment that begins at mapping s and moves s to the first mapping after it, so
    // calling it until the end marker covers the list without gaps or overlap. The result depends
    // only on s and the mappings, which lets SaveFormat4 repeat the walk and get the same
    // segments.
    TFormat4Segment Next(size_t& s) const {
        TFormat4Segment seg;
        size_t n = m.size();
        if (s >= n) return seg; // the end marker
        size_t e = DeltaRunEnd(s);
        if (e > s && m[e].Character == 0xFFFF) --e;
        // A delta segment is used for a run of 4 or more, or for a shorter one that ends the list
        // or is followed by a gap in the codes. Otherwise the next code follows directly with an
        // unrelated glyph, and both go into an array segment. Codes 65 to 67 with glyphs 10, 12,
        // 11 therefore become one array instead of three delta segments.
        bool delta = e - s >= 3 || e + 1 >= n || m[e + 1].Character != m[s].Character + int32_t(e + 1 - s);
        if (!delta) {
            // The run of consecutive codes, up to where a long enough run of consecutive glyphs
            // inside is worth its own delta segment. The walk stops there, so a long run that
            // alternates short and long glyph runs is not scanned again for every segment.
            size_t f = s;
            while (true) {
                size_t g = DeltaRunEnd(f);
                // Nine glyphs take 18 bytes in an array. Cutting them out costs at most 16: 8 for
                // the delta segment and 8 for an array segment that resumes behind it. In the
                // first round f equals s and its run is too short for this test, so f - 1 never
                // falls before s.
                if (g - f + 1 >= 9) {
                    e = f - 1;
                    break;
                }
                if (g + 1 < n && m[g + 1].Character == m[g].Character + 1) {
                    f = g + 1;
                } else {
                    e = g;
                    break;
                }
            }
            seg.IsArray = true;
            seg.First = s;
            seg.Last = e;
        }
        seg.StartCode = uint16_t(m[s].Character);
        seg.EndCode = uint16_t(m[e].Character);
        if (seg.EndCode == 0xFFFF && seg.StartCode != 0xFFFF) seg.EndCode = 0xFFFE;
        // Kept for SaveFormat4, which turns it into the delta. It belongs to the segment returned
        // last, so DeltaGlyph has to be read before the next call.
        fDeltaGlyph = m[s].GlyphIndex;
        s = e + 1;
        return seg;
    }
    uint16_t DeltaGlyph() const { return fDeltaGlyph; }

private:
    // Returns the index of the last mapping in a run where code and glyph both rise by one from s;
    // it is s itself when the next entry breaks the run. The glyph comparison is modulo 65536, in
    // line with how a delta is applied on reading.
    size_t DeltaRunEnd(size_t s) const {
        size_t e = s;
        while (e + 1 < m.size() && m[e + 1].Character == m[s].Character + int32_t(e + 1 - s) &&
               m[e + 1].GlyphIndex == uint16_t(m[s].GlyphIndex + (e + 1 - s)))
            ++e;
        return e;
    }
    const std::vector<TCharacterToGlyphIndexMapping>& m;
    mutable uint16_t fDeltaGlyph = 0;
};

} // namespace

void TCmapEncodingSubTable::SaveFormat4(TStream& aStream, int64_t aStart) const {
    // U+FFFF belongs to the terminator; codes above it do not fit the format.
    std::vector<TCharacterToGlyphIndexMapping> mappings = WritableMappings(fMappings, 0, 0xFFFE);
    TFormat4SegmentBuilder builder(mappings);
    // Counting pass: as many segments as fit the 16-bit length.
    size_t segCount = 0;
    // 14 bytes of header fields and the 2-byte pad. Each segment then adds 8 bytes, one 16-bit
    // value in each of the four arrays, and an array segment 2 more for every code.
    int64_t size = 16;
    for (size_t s = 0;;) {
        TFormat4Segment seg = builder.Next(s);
        int64_t add = 8 + (seg.IsArray ? 2 * int64_t(seg.EndCode - seg.StartCode + 1) : 0);
        // Stops before the length outgrows its 16-bit field; the mappings from there on are not
        // written.
        if (size + add > 65535) break;
        size += add;
        ++segCount;
        if (seg.StartCode == 0xFFFF) break;
    }
    if (segCount == 0) segCount = 1;
    std::vector<TFormat4Segment> segments;
    std::vector<uint16_t> deltas;
    // Emits one segment fewer than counted, because the last place belongs to the terminator. If
    // counting stopped at the size bound, the terminator replaces the last segment that fitted,
    // and being 8 bytes it never needs more room.
    for (size_t s = 0; segments.size() + 1 < segCount;) {
        segments.push_back(builder.Next(s));
        // Computed modulo 65536: start code 65 with glyph 36 gives 65507, and 65 + 65507 wraps
        // back to 36 on reading.
        deltas.push_back(uint16_t(builder.DeltaGlyph() - segments.back().StartCode));
    }
    segments.push_back(TFormat4Segment{}); // the terminator: U+FFFF maps to glyph 0
    // 65535 + 1 wraps to 0, the missing glyph.
    deltas.push_back(1);

    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, fSubTableLanguage);
    TSearchHeader search = CalcSearchRange(uint32_t(segCount), 2);
    WriteUInt16BE(aStream, uint32_t(2 * segCount));
    WriteUInt16BE(aStream, search.searchRange);
    WriteUInt16BE(aStream, search.entrySelector);
    WriteUInt16BE(aStream, search.rangeShift);
    for (const auto& seg : segments)
        WriteUInt16BE(aStream, seg.EndCode);
    WriteUInt16BE(aStream, 0);
    for (const auto& seg : segments)
        WriteUInt16BE(aStream, seg.StartCode);
    // Array segments store their glyphs as they are, so their delta is 0.
    for (size_t j = 0; j < segments.size(); ++j)
        WriteUInt16BE(aStream, segments[j].IsArray ? 0 : deltas[j]);
    size_t written = 0;
    for (size_t j = 0; j < segments.size(); ++j) {
        if (!segments[j].IsArray) {
            WriteUInt16BE(aStream, 0);
            continue;
        }
        // Distance in bytes from this field to the segment's first glyph: the segCount - j entries
        // left in this array, then the glyphs of earlier array segments. With 3 segments, j 1 and
        // nothing written it is 4; after an earlier array of 5 codes it is 14.
        WriteUInt16BE(aStream, uint32_t(2 * (segCount - j + written)));
        written += segments[j].EndCode - segments[j].StartCode + 1;
    }
    for (const auto& seg : segments)
        if (seg.IsArray)
            for (size_t i = seg.First; i <= seg.Last; ++i)
                WriteUInt16BE(aStream, mappings[i].GlyphIndex);
    PatchLength16(aStream, aStart + 2, aStart);
}

void TCmapEncodingSubTable::SaveFormat12Or13(TStream& aStream, int64_t aStart) const {
    bool constant = fSubTableFormat == 13;
    WriteUInt16BE(aStream, 0);
    WriteUInt32BE(aStream, 0);
    WriteUInt32BE(aStream, fSubTableLanguage);
    WriteUInt32BE(aStream, 0);
    uint32_t groups = 0;
    auto mappings = WritableMappings(fMappings, 0, 0x10FFFF);
    // Each round writes the longest group starting at i. Codes 65, 66, 67 with glyphs 5, 6, 7 make
    // one group in format 12 but three in format 13, where a group needs one shared glyph.
    for (size_t i = 0; i < mappings.size();) {
        size_t size = 1;
        while (i + size < mappings.size() &&
               mappings[i + size].Character == mappings[i].Character + int32_t(size) &&
               (constant ? mappings[i + size].GlyphIndex == mappings[i].GlyphIndex
                         : mappings[i + size].GlyphIndex == mappings[i].GlyphIndex + size))
            ++size;
        WriteUInt32BE(aStream, uint32_t(mappings[i].Character));
        WriteUInt32BE(aStream, uint32_t(mappings[i].Character + int32_t(size) - 1));
        WriteUInt32BE(aStream, mappings[i].GlyphIndex);
        ++groups;
        i += size;
    }
    int64_t end = aStream.Size();
    // The group count is known only now; its field lies behind format, reserved, length and
    // language, 12 bytes in.
    aStream.SetPosition(aStart + 12);
    WriteUInt32BE(aStream, groups);
    PatchLength32(aStream, aStart + 4, aStart);
    aStream.SetPosition(end);
}

// The source cannot be const because saving sorts it. The copy holds only what the source's format
// can express: from a format 0 source, codes above 255 do not arrive.
void TCmapEncodingSubTable::Assign(TCmapEncodingSubTable& aSource) {
    TMemoryStream stream;
    aSource.SaveToStream(stream);
    stream.SetPosition(0);
    // Loading clears the sequences for format 14 only, so old ones would survive a copy from
    // another format.
    fUnicodeVariationSequences.Clear();
    LoadFromStream(stream, 0);
    // Set again from the source, as the round trip may change both: formats 0, 4 and 6 store just
    // 16 bits of the language, and the reader turns an unsupported format into 4.
    fSubTableLanguage = aSource.fSubTableLanguage;
    fSubTableFormat = aSource.fSubTableFormat;
}

// ---- Editing -----------------------------------------------------------------------------------

void TCmapEncodingSubTable::AddCharacterToGlyphIndexMappings(uint16_t aGlyphIndex, int32_t aCharacter) {
    fMappings.Add(aCharacter, aGlyphIndex);
}

void TCmapEncodingSubTable::DeleteCharacterValue(uint16_t aGlyphIndex, int32_t aCharacter) {
    fMappings.RemoveIf(
        [&](const auto& m) { return m.Character == aCharacter && m.GlyphIndex == aGlyphIndex; });
}

// Returns the first match in list order, which is the lowest code only while the list is sorted;
// -1 if no code maps to the glyph.
int32_t TCmapEncodingSubTable::GlyphsFirstMapping(int32_t aGlyphIndex) const {
    for (const auto& m : fMappings.Items())
        if (m.GlyphIndex == aGlyphIndex) return m.Character;
    return -1;
}

bool TCmapEncodingSubTable::GlyphHasMappings(int32_t aGlyphIndex) const {
    return std::any_of(fMappings.Items().begin(), fMappings.Items().end(),
                       [&](const auto& m) { return m.GlyphIndex == aGlyphIndex; });
}

void TCmapEncodingSubTable::DeleteGlyphMappings(int32_t aGlyphIndex) {
    // Has to precede the shift. When glyph 5 is deleted, its codes go first and glyph 6 then
    // becomes 5; the other way round, the codes of the old glyph 6 would be removed too.
    ClearGlyphMappings(aGlyphIndex);
    fMappings.ForEach([&](auto& m) {
        if (m.GlyphIndex > aGlyphIndex) --m.GlyphIndex;
    });
}

void TCmapEncodingSubTable::ClearGlyphMappings(int32_t aGlyphIndex) {
    fMappings.RemoveIf([&](const auto& m) { return m.GlyphIndex == aGlyphIndex; });
}

// Makes room for a new glyph: after inserting at 5, the old glyph 5 is 6, and nothing maps to 5
// until mappings are added.
void TCmapEncodingSubTable::InsertGlyphMappings(int32_t aGlyphIndex) {
    fMappings.ForEach([&](auto& m) {
        if (m.GlyphIndex >= aGlyphIndex) ++m.GlyphIndex;
    });
}

void TCmapEncodingSubTable::Swap(int32_t aIndex1, int32_t aIndex2) {
    fMappings.ForEach([&](auto& m) {
        if (m.GlyphIndex == aIndex1)
            m.GlyphIndex = uint16_t(aIndex2);
        else if (m.GlyphIndex == aIndex2)
            m.GlyphIndex = uint16_t(aIndex1);
    });
}

bool TCmapEncodingSubTable::RemoveInvalidMappings(uint32_t aNumberOfGlyphs) {
    uint32_t limit = aNumberOfGlyphs & 0xFFFF;
    return fMappings.RemoveIf([&](const auto& m) {
        if (m.GlyphIndex < limit) return false;
        TWarningCollector::AddFmt("[fixed] TCmapEncodingSubTable with FSubTableFormat %d has illegal mapping "
                                  "from glyph index %d to "
                                  "character %d.",
                                  {int(fSubTableFormat), int(m.GlyphIndex), m.Character});
        return true;
    }) > 0;
}

void TCmapEncodingSubTable::RemoveAbove64K() {
    fMappings.RemoveIf([](const auto& m) { return m.Character > 0xFFFF; });
}

// Both ends of the range are included. Codes mapped to glyph 0 do not count, since they lead to
// the missing glyph.
bool TCmapEncodingSubTable::HasCharacterInUnicodeRange(int32_t aRangeStart, int32_t aRangeEnd) const {
    return std::any_of(fMappings.Items().begin(), fMappings.Items().end(), [&](const auto& m) {
        return m.GlyphIndex != 0 && m.Character >= aRangeStart && m.Character <= aRangeEnd;
    });
}

// The arguments are read as well as written, so one range can be gathered over several subtables
// by passing the same variables again. A first or last index of 0 or less means no code has been
// found yet; the other two arguments receive the glyphs of the outermost codes.
void TCmapEncodingSubTable::GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex,
                                                 int32_t& aFirstCharIndexIndex,
                                                 int32_t& aLastCharIndexIndex) const {
    for (const auto& m : fMappings.Items()) {
        if (m.GlyphIndex == 0) continue;
        if (aFirstIndex <= 0 || m.Character < aFirstIndex) {
            aFirstIndex = m.Character;
            aFirstCharIndexIndex = m.GlyphIndex;
        }
        if (aLastIndex <= 0 || m.Character > aLastIndex) {
            aLastIndex = m.Character;
            aLastCharIndexIndex = m.GlyphIndex;
        }
    }
}

void TCmapEncodingSubTable::ConvertFromMacToMicrosoftUnicodeBMPOnly() {
    // The converted mappings are collected apart because the list cannot be emptied while it is
    // being walked. Codes without a Unicode value above 0 and codes mapped to glyph 0 are dropped.
    std::vector<TCharacterToGlyphIndexMapping> kept;
    for (const auto& m : fMappings.Items()) {
        int32_t unicode = MacCodeToUnicode(m.Character);
        if (unicode > 0 && m.GlyphIndex != 0) kept.push_back({unicode, m.GlyphIndex});
    }
    fMappings.Clear();
    for (const auto& m : kept)
        fMappings.Add(m.Character, m.GlyphIndex);
}

} // namespace fontengine
