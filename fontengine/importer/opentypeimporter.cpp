/*
 * Reads the bytes of an sfnt font and fills a TFontContainer from them. ImportFromFile and
 * ImportFromStream both lead to Import, which loads the tables into fFontTables and then runs the
 * import steps in a fixed order, each taking its tables from that list and writing to the
 * container. The order matters: axes come before outlines, outlines before measured metrics and
 * masters, and colour and layout after those. Glyph metrics are shared between two passes through
 * fMetricsTaken: the outline readers settle glyphs that need no move, and ImportGlyphMetrics does
 * the rest. Damage to one glyph costs that glyph its outline, while a fault in the font as a whole
 * leaves by exception.
 */
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/shaping/autoattachkerning.h"

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/tablecff.h"
#include "fontengine/charmap/tablecmap.h"
#include "fontengine/charmap/tablename.h"
#include "fontengine/importer/featuresetundolink.h"
#include "fontengine/importer/varimporter.h"
#include "fontengine/layout/model/featurearray.h"
#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/layout/readers/gdefreader.h"
#include "fontengine/model/fontcffsource.h"
#include "fontengine/model/systemhelpers.h"
#include "fontengine/model/tables/tablecolr.h"
#include "fontengine/model/tables/tablecpal.h"
#include "fontengine/model/tables/tablefvar.h"
#include "fontengine/model/tables/tablegasp.h"
#include "fontengine/model/tables/tableglyf.h"
#include "fontengine/model/tables/tablehead.h"
#include "fontengine/model/tables/tablehhea.h"
#include "fontengine/model/tables/tablehinting.h"
#include "fontengine/model/tables/tablehmtx.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/model/tables/tableloca.h"
#include "fontengine/model/tables/tablemaxp.h"
#include "fontengine/model/tables/tablemeta.h"
#include "fontengine/model/tables/tableos_2.h"
#include "fontengine/model/tables/tableotbase.h"
#include "fontengine/model/tables/tablepost.h"
#include "fontengine/model/tables/tableregistry.h"
#include "fontengine/model/tables/tablesvg.h"
#include "fontengine/model/tables/tableunknown.h"
#include "fontengine/model/tables/tablevhea.h"
#include "fontengine/model/tables/tablevmtx.h"
#include "fontengine/outlines/glyphlayerpen.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/shaping/kerningconverter.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/pair.h"

#include "foundation/exceptionhandler.h"
#include "foundation/garbagecollector.h"
#include "foundation/substream.h"
#include "foundation/updateguard.h"
#include "platform/registry.h"

#include <algorithm>
#include <pugixml.hpp>

#include <cmath>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_set>
#include <vector>

namespace fontengine {

namespace {

// Kind codes as TableKindOfTag answers them. This row holds the tables whose values other tables
// need while loading; IsFirstPassKind picks out exactly these four.
constexpr uint8_t cKindHead = 6, cKindHhea = 7, cKindMaxp = 11, cKindVhea = 37;
// Kinds that CreateFontTable builds by hand, because they take a value from a table loaded
// earlier, have a class of their own, or are left out when outlines are not needed.
constexpr uint8_t cKindCmap = 1, cKindName = 13, cKindCFF = 20, cKindGlyf = 5, cKindLoca = 10;

// Tables the model neither reads nor keeps.
const std::set<std::string> cDroppedTags = {
    "JSTF", "DSIG", "hdmx", "LTSH", "PCLT", "VDMX", "VORG", "cvar",
    "PfEd", "TeX ", "BDF ", "FFTM", "TSI0", "TSI1", "TSI2", "TSI3",
    "TSI4", "TSI5", "TSIB", "TSID", "TSIJ", "TSIP", "TSIS", std::string("TSI\xA9", 4),
    "Silf", "Sile", "Sill", "Silt", "Gloc", "Glat", "Feat"};

// Every glyph of a crafted SVG table may name the same large document; the copies one import
// hands to its glyphs stay within this many bytes.
constexpr int64_t cMaxSVGImportBytes = 64 * 1024 * 1024;
// Likewise the colours of all palettes, which may all name the same colour records.
constexpr int64_t cMaxPaletteColors = 1 << 20;
// Counted over all base glyphs of one COLR table together: 1 << 20 is 1,048,576 layers. The base
// glyph whose range would pass the limit ends the layer import.
constexpr int64_t cMaxColorLayers = 1 << 20;

// In the default rounding mode a half goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
// Used for the progress percentages and for the weight class taken from a wght coordinate.
int RoundToEven(double aValue) {
    return int(std::nearbyint(aValue));
}

// CreateFontTable hands glyph counts, metric counts, the loca format and the em size from these
// tables to the ones loaded after them. They therefore go first, wherever the directory lists
// them.
bool IsFirstPassKind(uint8_t aKind) {
    return aKind == cKindHead || aKind == cKindHhea || aKind == cKindMaxp || aKind == cKindVhea;
}

// The sum of the big-endian words of aLength bytes from aOffset; bytes past the stream's end
// count as the zero padding a table would carry.
uint32_t PaddedChecksum(TStream& aStream, int64_t aOffset, int64_t aLength) {
    const int64_t size = aStream.Size();
    uint32_t sum = 0;
    // A start past the end is clamped for the seek alone. The loop still counts from aOffset,
    // finds no word inside the stream and sums zeros.
    aStream.SetPosition(std::min(aOffset, size));
    for (int64_t at = aOffset; at < aOffset + aLength; at += 4) {
        uint8_t word[4] = {0, 0, 0, 0};
        // With two bytes left, word[0] and word[1] are filled and the others keep their zeros, so
        // a table ending on an odd length sums as if it were padded.
        if (at < size) aStream.Read(word, std::min<int64_t>(4, size - at));
        // The sum wraps modulo 2^32, as sfnt checksums do; the unsigned type makes that well
        // defined.
        sum += uint32_t(word[0]) << 24 | uint32_t(word[1]) << 16 | uint32_t(word[2]) << 8 | word[3];
    }
    return sum;
}

// The limits lie halfway between the percentages of neighbouring OS/2 width classes. 100 passes
// the first four limits and exceeds 93.75 at index 4, giving class 5; 75 exceeds 68.75 at index 6,
// giving class 3. A value exactly on a limit takes the lower class: 175 gives 8.
int WidthClassOfPercentage(double aValue) {
    static const double cLimits[] = {175, 137.5, 118.75, 106.25, 93.75, 81.25, 68.75, 56.25};
    for (int i = 0; i < 8; ++i)
        if (aValue > cLimits[i]) return 9 - i;
    // 56.25 and below, zero and negative values included.
    return 1;
}

// Steps of 100 centred on the round weight classes: below 150 gives 2, 400 is first below 450 and
// gives 5, 700 is first below 750 and gives 8. From 950 up the loop finds nothing and the answer
// is 11.
int PanoseWeightOfClass(int aWeightClass) {
    for (int i = 0; i < 9; ++i)
        if (aWeightClass < 150 + 100 * i) return 2 + i;
    return 11;
}

// The answer is null or the address of the caller's aBox, so it lives no longer than that box. A
// composite is measured through its members, so the composites must be connected before this is
// called; ImportOutlines sees to that before ImportGlyphMetrics runs.
const TDoubleRect* OutlineBox(const TGlyphContainer& aGlyph, TDoubleRect& aBox) {
    TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster();
    if (!layer) return nullptr;
    if (TOutlineSimple* simple = layer->GetOutlineSimple()) {
        if (!simple->GetHasOutlines()) return nullptr;
        // Measured from the record, the box of points still to be decoded is the one the decoded
        // contours will have.
        aBox = simple->DecodePending() ? simple->PointBoxWithoutDecoding() : simple->BoundingBox();
        return &aBox;
    }
    // No ink test here, unlike the simple case: a composite gets a box whatever its members draw.
    if (TOutlineComposite* composite = layer->GetOutlineComposite()) {
        aBox = composite->BoundingBoxPoint();
        return &aBox;
    }
    return nullptr;
}

// The box a glyph's outline reader has at hand: a simple glyph's points, measured now while they
// are at hand; a composite counts as ink but is measured only once its members are connected.
const TDoubleRect* ReadOutlineInk(const TGlyphLayerMaster& aLayer, TDoubleRect& aBox) {
    if (const TOutlineSimple* simple = aLayer.GetOutlineSimple()) {
        if (!simple->GetHasOutlines()) return nullptr;
        // Measuring from the record leaves a deferred outline undecoded, which is the point of
        // deferring it.
        aBox = simple->DecodePending() ? simple->PointBoxWithoutDecoding() : simple->BoundingBox();
        return &aBox;
    }
    // For a composite the address is only a sign that there is ink: aBox keeps whatever it held.
    // ApplyHmtxMetrics may therefore read the box for simple outlines alone, as it does.
    return aLayer.OutlineIsComposite() ? &aBox : nullptr;
}

// The hmtx advance and side bearing of glyph aIndex's layer; aInk: its outline's box, null where it
// draws nothing. The outline moves so that its point box starts at the side bearing (composites
// that place the glyph move it back, so they keep their look); one that draws nothing keeps the
// font's bearing; the late form and head flag bit 1 leave the outline where it is. Points still to
// be decoded that already start there are not moved, so they stay undecoded and the boxes wait
// for their first reader. Without aMayMove, a layer that would move, or a composite, is left as
// it is and the answer is false.
bool ApplyHmtxMetrics(const TTableHmtx& aHmtx, TGlyphLayerMaster& aLayer, int aIndex, const TDoubleRect* aInk,
                      bool aLsbAtZero, bool aLateForm, bool aMayMove) {
    const double aw = aHmtx.GetHorizontalMetricsWidth(aIndex);
    TOutlineMetrics& metrics = aLayer.Metrics();
    // Nothing moves in this branch, so it settles the layer whatever aMayMove says. An advance
    // without ink starts from offset 0 in either form.
    if (aLateForm || aLsbAtZero) {
        // The late form keeps the stated bearing for FixLSB.
        if (!aInk)
            metrics.InitMetrics(0, aw);
        else if (aLateForm)
            metrics.InitMetricsInk13(aHmtx.GetHorizontalMetricsLeftSide(aIndex), aw);
        else
            metrics.InitAW(aw);
        return true;
    }
    const double lsb = aHmtx.GetHorizontalMetricsLeftSide(aIndex);
    if (!aInk) {
        // Without ink there is no outline to shift, so the bearing and advance can be set at once,
        // in the outline readers as well.
        metrics.InitHmtxMetrics(lsb, aw, true);
        return true;
    }
    const TOutlineSimple* simple = aLayer.GetOutlineSimple();
    // The comparison is exact. With an offset of 0, a box starting at 50 and a bearing of 50 stay
    // put, while a bearing of 49 goes on to the move below. Composites fail the first test, so
    // their unmeasured box is not read.
    if (simple && !aLayer.GlyphIsLoading() && lsb == aInk->Left - metrics.HorizontalOffset()) {
        if (simple->DecodePending())
            metrics.InitAW(aw);
        else
            metrics.InitHmtxMetrics(lsb, aw, true);
        return true;
    }
    // Returning before any metric is set keeps the layer as it was. The outline readers store this
    // false in fMetricsTaken, which is how ImportGlyphMetrics knows to come back to the glyph.
    if (!aMayMove) return false;
    metrics.InitHmtxMetrics(lsb, aw, true);
    return true;
}

// The drawn extent of the default master's outline, composites resolved; nullptr without ink.
const TDoubleRect* InkBox(const TGlyphContainer& aGlyph, TDoubleRect& aBox) {
    TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster();
    // A missing layer, a missing outline and an outline that draws nothing all answer null;
    // ImportDefaultMasterMetrics then falls back to a share of the em.
    if (!layer || !layer->Outline() || !layer->Outline()->GetHasOutlines()) return nullptr;
    aBox = layer->Outline()->BoundingBoxInk();
    return &aBox;
}

} // namespace

// The importer's methods below do not call this, so the program does so before its first import.
// std::call_once makes repeated calls cheap and lets threads that arrive together wait for the
// first; if an installation throws, the next call tries again.
void PrepareLayoutImport() {
    static std::once_flag once;
    std::call_once(once, [] {
        InstallMachineTextLookup(platform::ReadMachineText);
        InstallFeatureSetLink();
        InstallFeatureSetUndoLink();
        InstallAutoAttachKerning();
        RegisterShapingLookupClasses();
    });
}

// Keeps the address of the container, not a copy, so the container must outlive the importer.
TOpenTypeImporter::TOpenTypeImporter(TFontContainer& aFontContainer) : fFontContainer(&aFontContainer) {}

TOpenTypeImporter::~TOpenTypeImporter() = default;

// False both without a post table and for one that has no entries. Import treats the two alike
// when it decides whether glyphs need automatic names.
bool TOpenTypeImporter::HasPostscriptNames() const {
    auto* post = fFontTables.Table<TTablePost>("post");
    return post && post->GetNumberOfEntries() != 0;
}

// This and the getters below answer null where the font has no such table, or where it was taken
// out of the list. The pointer is borrowed: fFontTables owns the table.
TTableCOLR* TOpenTypeImporter::FontTableCOLR() const {
    return fFontTables.Table<TTableCOLR>("COLR");
}
TTableCPAL* TOpenTypeImporter::FontTableCPAL() const {
    return fFontTables.Table<TTableCPAL>("CPAL");
}
TTableHead* TOpenTypeImporter::FontTableHead() const {
    return fFontTables.Table<TTableHead>("head");
}
TTableLoca* TOpenTypeImporter::FontTableLoca() const {
    return fFontTables.Table<TTableLoca>("loca");
}
// Table tags are four characters long, so the shorter names carry a trailing space, as "CFF " does
// further down.
TTableSVG* TOpenTypeImporter::FontTableSVG() const {
    return fFontTables.Table<TTableSVG>("SVG ");
}

// Each progress report is also a stopping point. The check comes first, so a stopped import makes
// no further call to OnProgress.
void TOpenTypeImporter::DoProgress(int aPercentage) {
    CheckStop();
    if (OnProgress) OnProgress(*this, fProgressActivity, aPercentage);
}

// A stop travels as an exception. The glyph loops reach this through DoProgress after their try
// blocks; inside one, the handler for a damaged glyph would swallow the stop and the loop would
// carry on.
void TOpenTypeImporter::CheckStop() const {
    if (StopRequested && StopRequested()) RaiseFontException(cImportStopped);
}

// ---- Table directory ----------------------------------------------------------------------------

void TOpenTypeImporter::ReadTableDirectory(TStream& aStream) {
    // Import has already read the four version bytes, so the font began four bytes back. Record
    // positions and table offsets are both counted from here, which lets a font start in the
    // middle of a stream.
    const int64_t base = aStream.Position() - 4;
    const int64_t size = aStream.Size();
    const int numTables = ReadUInt16BE(aStream);
    // Steps over searchRange, entrySelector and rangeShift, two bytes each. Nothing here relies on
    // them; CheckIntegrity compares them when it is asked to.
    aStream.Seek(6, foundation::TSeekOrigin::soCurrent);
    int accepted = 0;
    // The whole directory is walked twice: the first pass loads the tables others depend on, the
    // second loads the rest.
    for (int pass = 0; pass < 2; ++pass)
        for (int j = 0; j < numTables; ++j) {
            // Worked out afresh for each record, because loading a table leaves the stream
            // elsewhere. Record 2 lies at base + 12 + 32 = base + 44.
            const int64_t recordAt = base + 12 + 16 * int64_t(j);
            // A directory cut short ends with the last whole record.
            if (recordAt + 16 > size) break;
            aStream.SetPosition(recordAt);
            const TTag tag = ReadTag(aStream);
            // The stored checksum is read only to get past it; a wrong one does not stop a table
            // from loading.
            ReadUInt32BE(aStream);
            const int64_t offset = ReadUInt32BE(aStream);
            int64_t length = ReadUInt32BE(aStream);
            if (offset < 96 || base + offset > size) {
                TWarningCollector::AddFmt("Invalid table offset: %d", {offset});
                continue;
            }
            // A table running past the end is cut rather than refused: with base 0, 1000 bytes,
            // offset 900 and length 200, 100 bytes remain. The table's own reader then deals with
            // the shortage.
            if (base + offset + length > size) length = size - base - offset;
            // A record passes this test in exactly one of the two passes, so no record is loaded
            // twice.
            if (IsFirstPassKind(TableKindOfTag(tag)) != (pass == 0)) continue;
            aStream.SetPosition(base + offset);
            CreateFontTable(aStream, tag, base + offset, length);
            ++accepted;
            // The directory takes the first 20 percent of the progress: 10 of 16 tables is 12.5,
            // reported as 12. The outline readers go on from 20.
            DoProgress(RoundToEven(double(accepted) / numTables * 20));
        }
    fFontTables.RemoveEmptyTables();
}

// Builds the table object for a tag, gives it the values it needs from tables already loaded, adds
// it to fFontTables and lets it read its own window of the stream. The answer is true for skipped
// and duplicate tables as well; a failed load leaves as an exception.
bool TOpenTypeImporter::CreateFontTable(TStream& aStream, const TTag& aTag, int64_t aOffset,
                                        int64_t aLength) {
    const uint8_t kind = TableKindOfTag(aTag);
    std::unique_ptr<TFontTable> table;
    auto* maxp = fFontTables.Table<TTableMaxp>("maxp");
    auto* head = fFontTables.Table<TTableHead>("head");
    // Tested before anything else, so that these tags do not end up as unknown tables when
    // OptionAllowUnknownTables is set.
    if (cDroppedTags.count(aTag)) {
        // Never read.
    } else if (kind == cKindCmap) {
        auto cmap = std::make_unique<TTableCmap>(aTag);
        // maxp and head are null where the font lacks them. The table is then built without the
        // hint, and Import refuses the font after the directory is read.
        if (maxp) cmap->InitializeNumGlyphs(maxp->fNumGlyphs);
        table = std::move(cmap);
    } else if (kind == cKindName) {
        table = std::make_unique<TTableName>(aTag);
    } else if (kind == cKindCFF) {
        auto cff = std::make_unique<TTableCFF>(aTag);
        if (head) cff->fUnitsPerEm = head->fUnitsPerEm;
        table = std::move(cff);
    } else if (kind == cKindGlyf || kind == cKindLoca) {
        // Without a need for outlines the pointer stays null, and the table is passed over further
        // down without a warning.
        if (fOutlinesNeeded) table = TableClassOfTag(aTag)(aTag);
        // The cast answers null for a glyf table and for a pointer left null above, so the block
        // runs for loca alone.
        if (auto* loca = dynamic_cast<TTableLoca*>(table.get()); loca && head) {
            loca->indexToLocFormat = head->IndexToLocFormat;
            // loca holds one offset more than there are glyphs, in 2 or 4 bytes each. 202 bytes of
            // short offsets are 101 entries, hence 100 glyphs. An empty table would give -1 and is
            // raised to 0.
            const int64_t count = std::max<int64_t>(0, aLength / (head->IndexToLocFormat == 0 ? 2 : 4) - 1);
            // Capped to what 16 bits hold; the comparison with maxp below uses the uncapped count,
            // so the warning states the real size.
            loca->NumGlyphs = uint16_t(std::min<int64_t>(count, 0xFFFF));
            if (maxp && count != maxp->fNumGlyphs)
                TWarningCollector::AddFmt("numglyphs loca (%d) and maxp (%d) are different.",
                                          {count, int(maxp->fNumGlyphs)});
        }
    } else if (TFontTableClass cls = TableClassOfTag(aTag)) {
        // The metrics tables cannot be split into full records and trailing bearings without the
        // counts from hhea or vhea and maxp, so these are set before LoadFromStream runs.
        table = cls(aTag);
        auto* hhea = fFontTables.Table<TTableHhea>("hhea");
        auto* vhea = fFontTables.Table<TTableVhea>("vhea");
        if (auto* hmtx = dynamic_cast<TTableHmtx*>(table.get())) {
            if (hhea) hmtx->SetNumberOfHMetrics(hhea->NumberOfHMetrics);
            if (maxp) hmtx->InitializeNumGlyphs(maxp->fNumGlyphs);
        } else if (auto* vmtx = dynamic_cast<TTableVmtx*>(table.get())) {
            if (vhea) vmtx->SetNumOfLongVerMetrics(vhea->NumOfLongVerMetrics);
            if (maxp) vmtx->InitializeNumGlyphs(maxp->fNumGlyphs);
        }
    } else if (OptionAllowUnknownTables) {
        table = std::make_unique<TTableUnknown>(aTag);
    }
    if (!table) return true;
    // The first table of a tag wins. The test comes before any byte of the second is read, so a
    // duplicate costs no more than an empty object.
    if (fFontTables.TableByName(aTag)) {
        TWarningCollector::AddFmt("Duplicate font table: %s", {aTag});
        return true;
    }
    // Add takes over ownership and leaves the unique_ptr empty, so the plain pointer is kept for
    // the load that follows.
    TFontTable* loaded = table.get();
    fFontTables.Add(std::move(table));
    // The window ends at the length already cut to the stream, so the table's reader works within
    // its own bytes.
    foundation::TSubStream window(aStream, int32_t(aOffset), int32_t(aLength));
    loaded->LoadFromStream(window);
    return true;
}

// Compares the directory's search fields, table ranges and checksums with what the bytes give, and
// reports by warning only. A read failure ends the check quietly, and the position is put back in
// either case, so Import goes on from the version bytes as if nothing had been read.
void TOpenTypeImporter::CheckIntegrity(TStream& aStream) {
    const int64_t start = aStream.Position();
    try {
        const int64_t size = aStream.Size();
        ReadFixed(aStream);
        const int numTables = ReadUInt16BE(aStream);
        const uint16_t searchRange = ReadUInt16BE(aStream);
        const uint16_t entrySelector = ReadUInt16BE(aStream);
        const uint16_t rangeShift = ReadUInt16BE(aStream);
        // For 12 tables the largest power of two is 8, so with records of 16 bytes the range is
        // 128, the selector 3 and the shift 12 * 16 - 128 = 64.
        const TSearchHeader expected = CalcSearchRange(numTables, 16);
        if (searchRange != expected.searchRange)
            TWarningCollector::AddFmt("Integrity: Font SearchRange not correct (%d should be %d).",
                                      {int(searchRange), int(expected.searchRange)});
        if (entrySelector != expected.entrySelector)
            TWarningCollector::AddFmt("Integrity: Font EntrySelector not correct (%d should be %d).",
                                      {int(entrySelector), int(expected.entrySelector)});
        if (rangeShift != expected.rangeShift)
            TWarningCollector::AddFmt("Integrity: Font RangeShift not correct (%d should be %d).",
                                      {int(rangeShift), int(expected.rangeShift)});
        int problems = 0;
        bool headSeen = false;
        uint32_t adjustment = 0;
        // Ten tables with impossible ranges end the loop, which keeps a damaged directory from
        // flooding the warnings. A wrong checksum does not count towards the ten.
        for (int i = 0; i < numTables && problems < 10; ++i) {
            aStream.SetPosition(start + 12 + 16 * int64_t(i));
            const TTag tag = ReadTag(aStream);
            const uint32_t checksum = ReadUInt32BE(aStream);
            const int64_t offset = ReadUInt32BE(aStream);
            const int64_t length = ReadUInt32BE(aStream);
            // Rounds up to whole words: 13 becomes 16 and 16 stays 16.
            const int64_t padded = (length + 3) / 4 * 4;
            if (offset > size) {
                TWarningCollector::AddFmt("Integrity: Table %s offset %d > file size %d (length %d).",
                                          {tag, offset, size, length});
                ++problems;
            } else if (length > size) {
                TWarningCollector::AddFmt("Integrity: Table %s length %d > file size %d (offset %d).",
                                          {tag, length, size, offset});
                ++problems;
            } else if (offset + length > size) {
                TWarningCollector::AddFmt("Integrity: Table %s offset %d + length %d > file size %d.",
                                          {tag, offset, length, size});
                ++problems;
            } else {
                uint32_t computed = PaddedChecksum(aStream, offset, padded);
                // The checksum of head is defined with its adjustment field taken as zero. The
                // field is the word at byte 8, so subtracting it from the sum has the same effect;
                // a table shorter than 12 bytes does not hold it.
                if (tag == "head" && length >= 12) {
                    headSeen = true;
                    aStream.SetPosition(offset + 8);
                    adjustment = ReadUInt32BE(aStream);
                    computed -= adjustment;
                }
                if (computed != checksum)
                    TWarningCollector::AddFmt("Integrity: Table %s Checksum not correct (%d should be %d).",
                                              {tag, int64_t(checksum), int64_t(computed)});
            }
        }
        if (headSeen) {
            // The words of a whole font, adjustment included, should add up to 0xB1B0AFBA. What is
            // missing is the error of the adjustment: a sum 5 too small gives a rest of 5, and the
            // right value is the stored one plus 5, modulo 2^32.
            const uint32_t rest = 0xB1B0AFBAu - PaddedChecksum(aStream, start, (size - start) / 4 * 4);
            if (rest != 0)
                TWarningCollector::AddFmt("Integrity: Check Sum Adjustment not correct (%d should be %d).",
                                          {int64_t(adjustment), int64_t(uint32_t(adjustment + rest))});
        } else {
            TWarningCollector::Add("Integrity: Check Sum Adjustment not found (no head table?).");
        }
    } catch (const std::exception&) {
    }
    aStream.SetPosition(start);
}

// A quick test that builds no font: true when a head table is found and carries its magic number.
// A file that cannot be opened, a directory without tables or a failed read gives false. Tables
// listed before head must lie within the file; those after it are not looked at.
bool TOpenTypeImporter::IsValidTrueType(const std::string& Filename) {
    try {
        std::ifstream file(Filename, std::ios::binary);
        if (!file) return false;
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        TMemoryStream s(bytes);
        const int64_t size = s.Size();
        ReadUInt32BE(s);
        const int numTables = ReadUInt16BE(s);
        s.Seek(6, foundation::TSeekOrigin::soCurrent);
        if (numTables == 0) return false;
        for (int i = 0; i < numTables; ++i) {
            const TTag tag = ReadTag(s);
            ReadUInt32BE(s);
            const int64_t offset = ReadUInt32BE(s);
            const int64_t length = ReadUInt32BE(s);
            // Both values come from 32 bits and are added in 64, so the sum cannot wrap round and
            // pass as a small number.
            if (offset + length > size) return false;
            if (tag == "head") {
                const int64_t next = s.Position();
                s.SetPosition(offset + 12);
                // The magic number stands at byte 12 of head, after the version, the revision and
                // the checksum adjustment.
                const bool magic = ReadUInt32BE(s) == 0x5F0F3CF5u;
                s.SetPosition(next);
                return magic;
            }
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Import sequence ----------------------------------------------------------------------------

void TOpenTypeImporter::ImportFromFile(const std::string& aFilename) {
    // Stored before the file is opened, so that a report written by a later failure can name the
    // font being read.
    foundation::TExceptionHandler::StoreInfo("FileOpen.Font", aFilename);
    std::ifstream file(aFilename, std::ios::binary);
    if (!file) RaiseFontExceptionFmt("Cannot open font file %s", {aFilename});
    // The file is read whole, since the import jumps back and forth between directory and tables.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TMemoryStream stream(bytes);
    ImportFromStream(stream, false);
}

// With aFromProject the font's variation tables are dropped after loading, and its names and kern
// table are not read. Exceptions reach the caller in every case; those of foundation also leave a
// note behind.
void TOpenTypeImporter::ImportFromStream(TStream& sTrueTypeFont, bool aFromProject) {
    // The glyphs, layers and outlines of the import share blocks, allocated and freed together.
    const TBlockAllocationScope blocks;
    try {
        fProgressActivity = "Loading Font...";
        // Also the first stopping point: a stop already asked for is raised here, before Import
        // clears the container.
        DoProgress(1);
        Import(sTrueTypeFont, aFromProject);
    } catch (const foundation::Exception& e) {
        // A font the model cannot read (a Type 1 program, a damaged file) is the font's state, not
        // a failure of the program: no error report, which the next start would offer to send.
        // Kept as a breadcrumb for a report that a real failure later writes.
        foundation::TExceptionHandler::StoreInfo("FontImport.Refused", e.Message());
        throw;
    }
}

// Runs every step of the import in order. A step may rely on what the steps above it left in the
// container, so moving one means checking what it reads: masters, glyph count, flags or names.
void TOpenTypeImporter::Import(TStream& aStream, bool aFromProject) {
    const bool renameAlways = FixGlyphNames == fgnAlways;
    TFontContainer& font = *fFontContainer;
    {
        // Holds one update open over the whole import. As a guard object it closes the update when
        // a step throws, too.
        foundation::TUpdateGuard update(font);
        // Cleared before CheckIntegrity and the table readers, which add their warnings from here
        // on.
        TWarningCollector::Clear();
        // The old content goes before the new font has been looked at, so a refused font does not
        // bring it back.
        font.ClearAll();
        if (aStream.Position() >= aStream.Size()) RaiseFontException("Stream is empty!");
        if (fCheckIntegrity) CheckIntegrity(aStream);
        // Must stand directly before ReadTableDirectory, which finds the start of the font by
        // going back these four bytes.
        fVersion = ReadFixed(aStream);
        ReadTableDirectory(aStream);
        if (!fFontTables.TableByName("head")) {
            // A collection or another container has no sfnt directory of its own; its version
            // tells more than a missing head.
            const int32_t v = fVersion.Value();
            if (fVersion.Major != 1 && v != 0x4F54544F && v != 0x544F4F54 && v != 0x74727565)
                RaiseFontExceptionFmt("The font contains an unknown sfnt version (version number %d.%d).",
                                      {int(fVersion.Major), int(fVersion.Minor)});
            RaiseFontException("The font is not valid, as the head table is missing.");
        }
        auto* maxp = fFontTables.Table<TTableMaxp>("maxp");
        auto* post = fFontTables.Table<TTablePost>("post");
        if (maxp && post && post->GetNumberOfEntries() != 0 && post->GetNumberOfEntries() != maxp->fNumGlyphs)
            TWarningCollector::AddFmt("Post numberOfGlyphs (%d) does not equal Maxp numGlyphs (%d).",
                                      {int(post->GetNumberOfEntries()), int(maxp->fNumGlyphs)});
        // The remaining tables of the message are tested by the outline readers, as which ones are
        // needed depends on the kind of outline.
        if (!maxp || !fFontTables.TableByName("hhea"))
            RaiseFontException(
                "The font is not valid, as maxp, glyf, loca, post and/ or hmtx table(s) are missing!");
        // Every glyph takes bytes of the file (its metrics, its outline's offset): a count beyond
        // the file's size is a damaged table, and would only make work.
        if (int64_t(maxp->fNumGlyphs) > aStream.Size())
            RaiseFontExceptionFmt(
                "The font is damaged: maxp lists %d glyphs, more than its %d bytes can hold.",
                {int(maxp->fNumGlyphs), aStream.Size()});
        // Set before the character map is read, because that step drops mappings to glyphs the
        // font does not have.
        font.SetGlyphCount(maxp->fNumGlyphs);
        ImportCharacterMap();
        // Comes after the character map, which finds out whether this is a last-resort font, and
        // before the outlines, whose readers take the head flags from these metrics.
        ImportGlobalMetrics();
        // With the tables gone, RawTableStream answers null for them and the variation steps below
        // pass over them.
        if (aFromProject)
            for (const char* tag : {"avar", "cvar", "fvar", "gvar", "HVAR", "MVAR", "STAT", "VVAR"})
                fFontTables.DeleteTableByName(tag);
        ImportRawTables();
        if (auto* gasp = fFontTables.Table<TTableGasp>("gasp"))
            for (int i = 0; i < gasp->Count(); ++i)
                font.GaspRanges().AddGaspRange(gasp->Get(i).RangeMaxPPEM, gasp->Get(i).RangeGaspBehavior);
        {
            auto varImporter = std::make_unique<TVarImporter>(font);
            try {
                // Axes and named instances come first: the default instance, the instance styles
                // and the master the outlines are stored under build on them.
                if (TMemoryStream* bytes = RawTableStream("fvar")) varImporter->LoadFromStreamFvar(*bytes);
                font.ForceDefaultInstance();
                ImportInstanceStyles();
                ImportOutlines();
                // Needs the outlines, as a missing x-height or cap height is measured from the
                // letters x and H.
                ImportDefaultMasterMetrics();
                // The early form runs before the other masters are built and finishes what the
                // outline readers left over. With AllowNonZeroOffset the late form at the end of
                // the import takes its place.
                if (!AllowNonZeroOffset) ImportGlyphMetrics(false);
                CheckStop();
                ImportVariations(*varImporter);
                // Goes through all masters, so it has to follow ImportVariations, which creates
                // them.
                ImportItalicAngle();
            } catch (...) {
                // The importer is handed to the collector on both ways out, here before the
                // exception goes on and below after success.
                foundation::TGarbageCollector::Collect(std::move(varImporter));
                throw;
            }
            foundation::TGarbageCollector::Collect(std::move(varImporter));
        }
        CheckStop();
        ImportColor();
        font.UpdateIndexes();
        CheckStop();
        ImportOpenTypeFeatures();
        CheckStop();
        if (renameAlways ||
            (FixGlyphNames == fgnAuto && !aFromProject && !fFontWasCFF && !HasPostscriptNames()))
            font.AutoNameGlyphs();
        font.SetUseMetricsExpressions();
        // ImportNames refuses a font without a name table, so that demand falls away for fonts
        // from a project.
        if (!aFromProject) {
            ImportNames();
            ImportKerning();
        }
        if (AllowNonZeroOffset) ImportGlyphMetrics(true);
        font.ProcessFontMasters();
    }
}

// Gathers characters from the subtables by rank, and the first mapping of a code wins. The Windows
// BMP table comes first and the full Unicode one adds to it. If they give nothing, the symbol
// table is tried, then other Windows encodings, then the Mac table, then platform 0. Variation
// sequences come last.
void TOpenTypeImporter::ImportCharacterMap() {
    auto* cmap = fFontTables.Table<TTableCmap>("cmap");
    if (!cmap) return;
    TFontContainer& font = *fFontContainer;
    font.Characters().Clear();
    // Glyph 0 stands for missing characters, so mappings to it are left out, unless it carries a
    // name other than .notdef and is a glyph like others.
    const bool skipGlyph0 =
        font.Count() > 0 && (font.Glyph(0).Name().empty() || font.Glyph(0).Name() == ".notdef");
    // The code points already mapped: Unicode's by a bit each (a CJK face maps tens of thousands),
    // any other code in a set. The bits grow as far as the codes seen reach: most fonts stop in
    // the first planes, and the whole range would be a fresh mapping of pages on every import.
    constexpr int64_t kUnicodeEnd = 0x110000;
    std::vector<bool> mappedUnicode;
    std::unordered_set<int64_t> mappedOther;
    int64_t mappedCount = 0;
    // True when a code arrives for the first time, which also marks it. The new size always
    // exceeds the code: 0x1F600 grows the bits to 0x3EC00, and 0x90000 would give 0x120000 and is
    // held at 0x110000.
    auto firstMapping = [&](int64_t aCode) {
        if (aCode >= 0 && aCode < kUnicodeEnd) {
            if (aCode >= int64_t(mappedUnicode.size()))
                mappedUnicode.resize(size_t(std::min(kUnicodeEnd, std::max<int64_t>(0x10000, 2 * aCode))));
            if (mappedUnicode[size_t(aCode)]) return false;
            mappedUnicode[size_t(aCode)] = true;
        } else if (!mappedOther.insert(aCode).second) {
            return false;
        }
        // Counts distinct codes. The fallbacks below run only while this is still 0.
        ++mappedCount;
        return true;
    };
    auto add = [&](int64_t aCode, int32_t aGlyph) {
        // Leaves before the code is marked, as the test for valid glyphs does. A later subtable
        // that maps the same code to a usable glyph can therefore still supply it.
        if (aGlyph == 0 && skipGlyph0) return;
        // A mapping past the font's glyphs has no glyph to stand for.
        if (!font.ValidGlyphId(aGlyph) || !firstMapping(aCode)) return;
        font.AddCharacter(int32_t(aCode), aGlyph);
    };
    auto addAll = [&](TCmapEncodingSubTable* aSub) {
        if (!aSub) return;
        for (size_t i = 0; i < aSub->Count(); ++i)
            add(aSub->Get(i).Character, aSub->Get(i).GlyphIndex);
    };
    // The Unicode subtables mostly map the same codes (the full one holds the BMP one's): room for
    // the larger spares the moves of growing.
    {
        size_t expected = 0;
        for (int encoding : {1, 10})
            if (TCmapEncodingSubTable* sub = cmap->GetCmapEncodingSubTable(3, encoding))
                expected = std::max(expected, sub->Count());
        font.Characters().Reserve(expected);
    }
    addAll(cmap->GetCmapEncodingSubTable(3, 1));
    if (TCmapEncodingSubTable* ucs4 = cmap->GetCmapEncodingSubTable(3, 10)) {
        // Format 13 maps whole ranges of characters to one glyph, as last-resort fonts do.
        // ImportGlobalMetrics passes the flag on.
        fLastResort = ucs4->SubTableFormat() == 13;
        addAll(ucs4);
    }
    if (mappedCount == 0)
        if (TCmapEncodingSubTable* symbol = cmap->GetCmapEncodingSubTable(3, 0)) {
            // Has effects beyond this step: the fallbacks below are skipped, even if the symbol
            // table yields no character, and ImportNames reads the symbol encoding of the names.
            font.SetIsSymbol(true);
            addAll(symbol);
        }
    if (!font.IsSymbol()) {
        // Windows encodings other than symbol, BMP and full Unicode. All of them are taken, and
        // the earlier one wins where two map the same code.
        if (mappedCount == 0)
            for (size_t i = 0; i < cmap->GetNumberOfEncodingTables(); ++i) {
                TCmapEncodingTableEntry& entry = cmap->GetCmapEncodingTableEntry(i);
                if (entry.PlatFormID == 3 && entry.PlatformSpecificEncodingID != 0 &&
                    entry.PlatformSpecificEncodingID != 1 && entry.PlatformSpecificEncodingID != 10)
                    addAll(&entry.CmapEncodingSubTable);
            }
        if (TCmapEncodingSubTable* mac = cmap->GetCmapEncodingSubTable(1, 0)) {
            // Noted before the loop, because add raises mappedCount: tested inside, the first
            // character found would shut out the rest of the Mac table.
            const bool hadCharacters = mappedCount != 0;
            for (size_t i = 0; i < mac->Count(); ++i) {
                const int32_t code = mac->Get(i).Character;
                // These control codes are offered even when Unicode tables were found, as those
                // may leave them out. A code that is already mapped stays as it is.
                if (code == 0 || code == 8 || code == 9 || code == 13 || code == 29) {
                    add(code, mac->Get(i).GlyphIndex);
                } else if (!hadCharacters) {
                    // A negative answer means the Mac code has no Unicode counterpart, and it is
                    // left out.
                    const int32_t unicode = MacCodeToUnicode(code);
                    if (unicode >= 0) add(unicode, mac->Get(i).GlyphIndex);
                }
            }
        }
        if (mappedCount == 0)
            for (size_t i = 0; i < cmap->GetNumberOfEncodingTables(); ++i) {
                TCmapEncodingTableEntry& entry = cmap->GetCmapEncodingTableEntry(i);
                if (entry.PlatFormID == 0) addAll(&entry.CmapEncodingSubTable);
            }
    }
    if (TCmapEncodingSubTable* uvs = cmap->GetCmapEncodingSubTable(0, 5))
        for (const TVariationSequence& sequence : uvs->UnicodeVariationSequences().Items()) {
            int32_t glyph = sequence.GlyphIndex;
            // A negative index marks a sequence that shows its base character's usual glyph. That
            // glyph is looked up in the finished map, so this loop has to come after all the
            // subtables.
            if (glyph < 0) glyph = font.GlyphIndexByCodepoint(sequence.Base);
            if (!font.ValidGlyphId(glyph)) continue;
            font.UniVarSequences().AddSequence(int32_t(sequence.Base), int32_t(sequence.Selector),
                                               &font.Glyph(glyph));
        }
}

void TOpenTypeImporter::ImportGlobalMetrics() {
    TGlobalMetrics& metrics = fFontContainer->GlobalMetrics();
    // Used without a null test because Import has already refused a font without head. The other
    // tables are optional here, except that maxp has been required too.
    fFontTables.Table<TTableHead>("head")->GlobalMetricsImport(metrics);
    if (auto* os2 = fFontTables.Table<TTableOS_2>("OS/2")) os2->GlobalMetricsImport(metrics);
    if (auto* maxp = fFontTables.Table<TTableMaxp>("maxp")) maxp->GlobalMetricsImport(metrics);
    if (auto* meta = fFontTables.Table<TTableMeta>("meta")) meta->GlobalMetricsImport(metrics);
    if (fLastResort) metrics.SetLastResort(true);
}

void TOpenTypeImporter::ImportRawTables() {
    TFontContainer& font = *fFontContainer;
    // Walks from the end because Extract closes the gap: the tables still to be visited keep their
    // indexes. The moved tables arrive in the container in reverse order.
    for (int i = fFontTables.Count() - 1; i >= 0; --i)
        if (dynamic_cast<TTableUnknown*>(fFontTables.Get(i))) {
            std::unique_ptr<TFontTable> table = fFontTables.Extract(i);
            // The cast above has proved the type, so the pointer can change from one owner to the
            // other without a second test. fFontTables no longer finds the table afterwards.
            font.UnknownTables().Add(
                std::unique_ptr<TTableUnknown>(static_cast<TTableUnknown*>(table.release())));
        }
    for (int i = fFontTables.Count() - 1; i >= 0; --i)
        if (dynamic_cast<TTableHinting*>(fFontTables.Get(i))) {
            std::unique_ptr<TFontTable> table = fFontTables.Extract(i);
            font.HintingTables().Add(
                std::unique_ptr<TTableHinting>(static_cast<TTableHinting*>(table.release())));
        }
}

// Gives every instance the default's OS/2 values first and then lets its own wght and wdth
// coordinates override the classes. An instance without those axes keeps the default's style.
void TOpenTypeImporter::ImportInstanceStyles() {
    TFontContainer& font = *fFontContainer;
    TVarInstance& defaultInstance = font.GetDefaultVarInstance();
    if (auto* os2 = fFontTables.Table<TTableOS_2>("OS/2")) os2->VarInstanceImport(defaultInstance);
    TVariationAxes& axes = font.VariationAxes();
    for (int i = 0; i < font.VarInstances().Count(); ++i) {
        TVarInstance& instance = font.VarInstances().Get(i);
        // The default may itself be in the list; it is the source of the copy and is passed over.
        if (&instance != &defaultInstance) {
            instance.fPanose = defaultInstance.fPanose;
            instance.fFamilyClass = defaultInstance.fFamilyClass;
            instance.fWeightClass = defaultInstance.fWeightClass;
            instance.fWidthClass = defaultInstance.fWidthClass;
        }
        for (int a = 0; a < axes.Count(); ++a) {
            TVariationAxis& axis = axes.Get(a);
            const int location = axis.LocationIndex();
            // An axis that is unused, or has no place among this instance's coordinates, says
            // nothing about the style.
            if (!axis.axisUsed || location < 0 || location >= int(instance.fCoordinates.size())) continue;
            const double value = instance.fCoordinates[size_t(location)];
            if (axis.AxisTag == "wght") instance.fWeightClass = RoundToEven(value);
            // The axis is a percentage of normal width and the class a number from 1 to 9: 75
            // becomes 3 and 125 becomes 7.
            if (axis.AxisTag == "wdth") instance.fWidthClass = WidthClassOfPercentage(value);
        }
        // Follows the axis loop, since it needs the final weight class. Where the first digit is
        // 2, 3 or 4 the third is rewritten: weight class 700 puts 8 there. The default instance is
        // treated the same way.
        if (instance.fPanose[0] >= 2 && instance.fPanose[0] <= 4)
            instance.fPanose[2] = uint8_t(PanoseWeightOfClass(instance.fWeightClass));
    }
}

void TOpenTypeImporter::ImportOutlines() {
    TFontContainer& font = *fFontContainer;
    auto* maxp = fFontTables.Table<TTableMaxp>("maxp");
    // These lists belong to one import. An importer used again must not see the composites or
    // metrics marks of the font before.
    fComposites = {};
    fPointMatched.clear();
    fMetricsTaken.clear();
    if (!fOutlinesNeeded) {
        // Without outlines the glyphs get no layers here, and the metrics steps test for a missing
        // layer.
        font.SetGlyphCount(maxp->fNumGlyphs);
        return;
    }
    TFontMaster* master = font.FontMasters().DefaultMaster();
    // The tables decide before the version does: a font with both glyf and loca is read as such
    // whatever its version says, with a warning if it is not 1.0.
    const bool glyf = fFontTables.TableByName("loca") && fFontTables.TableByName("glyf");
    if (glyf) {
        if (fVersion.Major != 1 || fVersion.Minor != 0) {
            TWarningCollector::AddFmt("Unknown font format (version number %d.%d).",
                                      {int(fVersion.Major), int(fVersion.Minor)});
            fVersion.Major = 1;
        }
        // The glyf pass makes each glyph's layer as it reads the glyph; a pass cut short leaves
        // the glyphs after it an empty outline, as it does those it reads nothing for.
        int made = 0;
        try {
            // made is the number of glyphs that have their layer; the loop below starts from
            // there.
            made = ImportGlyfOutlines(master);
        } catch (...) {
            // A stop or a refusal can strike between two glyphs or between a layer and its
            // outline. Each glyph is given what it still lacks, so the container is left with a
            // layer and an outline for every glyph before the exception goes on.
            for (int i = 0; i < font.Count(); ++i) {
                TGlyphLayers& layers = font.Glyph(i).Layers();
                TGlyphLayerMaster& layer = layers.Count() == 0 ? layers.AddMaster(master) : layers.Get(0);
                if (!layer.Outline()) layer.CreateOutlineEmpty();
            }
            throw;
        }
        for (int i = made; i < font.Count(); ++i)
            font.Glyph(i).Layers().AddMaster(master).CreateOutlineEmpty();
    } else if (fVersion.Value() == 0x4F54544F || fVersion.Value() == 0x544F4F54) {
        // Unlike the glyf reader, ImportCFFOutlines draws into layers that must already exist.
        for (TGlyphContainer* glyph : font)
            glyph->Layers().AddMaster(master).CreateOutlineEmpty();
        // Two spellings of the CFF version are accepted above; from here on the importer holds
        // one.
        fVersion = TFixedRec::FromValue(0x4F54544F);
        ImportCFFOutlines();
        // Import reads this when FixGlyphNames is fgnAuto: glyphs of a CFF font are not renamed.
        fFontWasCFF = true;
    } else {
        // The glyphs receive empty outlines before the font is refused, for the same reason as in
        // the handler above.
        for (TGlyphContainer* glyph : font)
            glyph->Layers().AddMaster(master).CreateOutlineEmpty();
        RaiseFontExceptionFmt("The font contains an unknown sfnt version (version number %d.%d).",
                              {int(fVersion.Major), int(fVersion.Minor)});
    }
    // The outline readers connected the composites' members as they made them; only the
    // composites are looked at for cycles. No glyph of an import is loading.
    font.InitCompositeConnections(fComposites);
    if (fPointMatched.empty()) return;
    // Gives the composites the outline of a glyph by index, and null for an index outside the font
    // or a glyph without a default layer.
    TGlyphOutlineSource source = [&font](int32_t aIndex) -> const TOutlineBase* {
        if (!font.ValidGlyphId(aIndex)) return nullptr;
        TGlyphLayerMaster* layer = font.Glyph(aIndex).Layers().DefaultMaster();
        return layer ? layer->Outline() : nullptr;
    };
    // In glyph order, as a composite placed by point matching may itself place another.
    for (int32_t i : fPointMatched)
        if (TGlyphLayerMaster* layer = font.Glyph(i).Layers().DefaultMaster())
            if (TOutlineComposite* composite = layer->GetOutlineComposite())
                composite->FixAllNotAreXYValues(source);
}

// Makes the layer, outline, name and, where possible, metrics of each glyph in one pass over glyf,
// and answers how many glyphs it made. The number of contours picks the reader: positive is
// simple, -1 is composite, and anything else leaves the glyph empty with a warning.
int TOpenTypeImporter::ImportGlyfOutlines(TFontMaster* aMaster) {
    TFontContainer& font = *fFontContainer;
    auto* loca = fFontTables.Table<TTableLoca>("loca");
    auto* glyf = fFontTables.Table<TTableGlyf>("glyf");
    auto* maxp = fFontTables.Table<TTableMaxp>("maxp");
    if (!loca || !glyf || !maxp || !fFontTables.TableByName("hmtx"))
        RaiseFontException(
            "The font is not valid, as maxp, glyf, loca, post and/ or hmtx table(s) are missing!");
    foundation::TExceptionHandler::StoreInfo("RetrieveOutlines", "GLYF");
    auto* post = fFontTables.Table<TTablePost>("post");
    TMemoryStream& data = glyf->MemoryStream();
    const int64_t size = data.Size();
    const int count = maxp->fNumGlyphs;
    // A font only looked at decodes a glyph's points when they are first read; its outlines
    // share the table's bytes.
    const std::shared_ptr<const std::string> deferred =
        IsReadOnly && DeferOutlineDecoding ? data.ShareBytes() : nullptr;
    // The hmtx metrics that move no outline are taken here while the glyph is at hand, as the
    // metrics pass would take them; glyphs that move, and composites that must be measured for
    // it, wait for that pass.
    auto* hmtx = fFontTables.Table<TTableHmtx>("hmtx");
    // With AllowNonZeroOffset the late form of ImportGlyphMetrics sets the metrics of all glyphs,
    // so none may be marked as taken here.
    const bool takeMetrics = hmtx && !AllowNonZeroOffset;
    const bool lsbAtZero = IsBitSet(uint32_t(font.GlobalMetrics().fFlags), 1);
    // All start as not taken, so a glyph this pass does not settle is picked up by
    // ImportGlyphMetrics.
    if (takeMetrics) fMetricsTaken.assign(size_t(font.Count()), false);
    // A point takes at least a bit of a flag byte; glyphs whose locations overlap would read the
    // same bytes again and again.
    int64_t pointsLeft = std::max<int64_t>(1 << 20, 256 * size);
    std::string converted;
    int i = 0;
    for (; i < count && i < font.Count(); ++i) {
        TGlyphContainer& glyph = font.Glyph(i);
        TGlyphLayerMaster* layer = &glyph.Layers().AddMaster(aMaster);
        int64_t begin = 0, end = 0;
        // The end of a glyph is the start of the next, so two entries are needed. A glyph past the
        // end of loca keeps 0 and 0 and counts as empty.
        if (i < loca->NumGlyphs && i + 1 < loca->Count()) {
            begin = loca->Get(i).Offset;
            end = loca->Get(i + 1).Offset;
        }
        // Two equal offsets are the format's way of saying that a glyph, such as a space, has no
        // outline. No warning is due.
        if (begin != end) {
            if (end < begin || end > size) {
                TWarningCollector::AddFmt(
                    "[fixed] Glyph index %d offsets not correct: GlyphOffsetBegin %d GlyphOffsetEnd %d",
                    {i, begin, end});
            } else {
                try {
                    // The count of contours, read in place where both its bytes are there.
                    int16_t contours;
                    if (begin + 2 <= size) {
                        const uint8_t* at = data.Memory() + begin;
                        // The cast to a signed type matters: bytes FF FF become -1, the mark of a
                        // composite, and not 65535.
                        contours = int16_t(uint16_t(at[0] << 8 | at[1]));
                        data.SetPosition(begin + 2);
                    } else {
                        data.SetPosition(begin);
                        contours = ReadInt16BE(data);
                    }
                    if (contours > 0) {
                        TOutlineSimple& simple = layer->CreateOutlineSimple();
                        if (deferred)
                            simple.LoadFromBytesDeferred(deferred, begin, end);
                        else
                            simple.LoadFromStream(data, begin, end);
                        // Charged even when the points are not decoded yet, since the number is
                        // known from the record.
                        pointsLeft -= simple.NumberOfPoints();
                        // Replaces the outline just made, so the reference simple must not be used
                        // after this line.
                        if (simple.ContourCount() == 0) layer->CreateOutlineEmpty();
                    } else if (contours == -1) {
                        TOutlineComposite& composite = layer->CreateOutlineComposite();
                        composite.LoadFromStream(data, begin, end);
                        if (composite.Members().Count() == 0) {
                            layer->CreateOutlineEmpty();
                        } else {
                            // Connected while its members are at hand; a composite left without
                            // members is emptied.
                            layer->InitCompositeConnections();
                            // Asked for again because connecting may have emptied the layer; the
                            // earlier reference could then point at an outline that is gone.
                            if (const TOutlineComposite* kept = layer->GetOutlineComposite()) {
                                const TCompositeGlyph& members = kept->Members();
                                fComposites.Add(i, members);
                                for (int m = 0; m < members.Count(); ++m)
                                    if (!members.Get(m).AreXYValues) {
                                        // One entry per glyph is enough, as ImportOutlines later
                                        // settles all members of the composite. Hence the break at
                                        // the first member placed by points.
                                        fPointMatched.push_back(i);
                                        break;
                                    }
                            }
                        }
                    } else {
                        TWarningCollector::AddFmt("Unexpected number of contours %d in glyph %d",
                                                  {int(contours), i});
                    }
                } catch (const std::exception&) {
                    // Damaged glyph data costs this glyph its outline and nothing else. It still
                    // gets its metrics and name below.
                    layer->CreateOutlineEmpty();
                }
                // Stands outside the try on purpose: raised inside, the handler above would take
                // it for one bad glyph and the work would go on.
                if (pointsLeft < 0)
                    RaiseFontException(
                        "The glyph outlines hold more points than the glyf table's size allows");
            }
        }
        // Catches every way to get here without an outline: no bytes, offsets out of order or an
        // unexpected number of contours.
        if (!layer->Outline()) layer->CreateOutlineEmpty();
        if (takeMetrics && i < hmtx->Count()) {
            TDoubleRect box;
            // The last argument forbids moves, so the answer is false for simple outlines that
            // would have to shift and, unless the head flag leaves them in place, for composites.
            fMetricsTaken[size_t(i)] =
                ApplyHmtxMetrics(*hmtx, *layer, i, ReadOutlineInk(*layer, box), lsbAtZero, false, false);
        }
        if (post) glyph.SetName(post->PostScriptNameView(i, converted));
        // Outlines take the range from 20 to 100: glyph 50 of 200 reports 40. This is also the
        // stopping point for each glyph.
        DoProgress(RoundToEven(20 + double(i) / count * 80));
    }
    return i;
}

// The counterpart of ImportGlyfOutlines for the CFF table. It draws each glyph through a pen into
// the layer made beforehand, then connects composites, takes the metrics that move nothing and
// sets the name, in that order.
void TOpenTypeImporter::ImportCFFOutlines() {
    TFontContainer& font = *fFontContainer;
    auto* cmap = fFontTables.Table<TTableCmap>("cmap");
    auto* cff = fFontTables.Table<TTableCFF>("CFF ");
    auto* post = fFontTables.Table<TTablePost>("post");
    if (!cmap || !cff || !post || !fFontTables.TableByName("hmtx")) {
        // A CFF2 font has no "CFF " table and so lands here. It gets a message of its own in place
        // of the general one.
        if (fFontTables.TableByName("CFF2"))
            RaiseFontException(
                "The font contains an unsupported CFF2 table. Do visit our website to see if a "
                "more recent version supports it.");
        RaiseFontException("The font is not valid, as maxp, CFF, post and/ or hmtx table(s) are missing!");
    }
    foundation::TExceptionHandler::StoreInfo("RetrieveOutlines", "CFF");
    auto* hmtx = fFontTables.Table<TTableHmtx>("hmtx");
    const bool takeMetrics = !AllowNonZeroOffset;
    const bool lsbAtZero = IsBitSet(uint32_t(font.GlobalMetrics().fFlags), 1);
    if (takeMetrics) fMetricsTaken.assign(size_t(font.Count()), false);
    {
        foundation::TUpdateGuard update(font);
        const size_t count = cff->GetGlyphCount();
        for (size_t i = 0; i < count; ++i) {
            TGlyphContainer& glyph = *font.Items(int(i));
            TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster();
            try {
                // The pen turns the drawing commands of the glyph program into the layer's
                // outline. The character map goes along for glyphs that are put together from
                // other characters.
                cff->GetGlyphOutlines(i, cmap, TGlyphLayerPen(*layer));
            } catch (const std::exception&) {
                // Whatever was drawn before the failure is replaced by an empty outline, and the
                // loop goes on with the next glyph.
                layer->CreateOutlineEmpty();
            }
            // An accented glyph is a composite of its base and accent, connected as it is made.
            if (layer->OutlineIsComposite()) {
                layer->InitCompositeConnections();
                // Asked for after connecting, which can leave the layer without a composite. The
                // members are noted for the cycle test in ImportOutlines.
                if (const TOutlineComposite* composite = layer->GetOutlineComposite())
                    fComposites.Add(int32_t(i), composite->Members());
            }
            // count comes from the CFF table, while hmtx and fMetricsTaken have sizes of their
            // own, so both are tested before they are indexed.
            if (takeMetrics && int(i) < hmtx->Count() && i < fMetricsTaken.size()) {
                TDoubleRect box;
                fMetricsTaken[i] = ApplyHmtxMetrics(*hmtx, *layer, int(i), ReadOutlineInk(*layer, box),
                                                    lsbAtZero, false, false);
            }
            // The post table has the first say on the name; the CFF table's own name fills in
            // where post gives none.
            std::string name = post->GetPostScriptName(int(i));
            if (name.empty()) name = cff->GetGlyphName(int(i));
            glyph.SetName(name);
            DoProgress(RoundToEven(20 + double(i) / double(count) * 80));
        }
    }
    // Written back, the table encodes this font's glyphs.
    if (TCFFFontEntry* first = cff->FirstFont()) first->fOutlineSource = std::make_shared<TFontCFFSource>(font);
}

// Fills the default master's metrics from the tables first and then replaces zeros by values
// measured or worked out from the em. hhea has to come before OS/2, because its ascender,
// descender and line gap stand in for a missing OS/2.
void TOpenTypeImporter::ImportDefaultMasterMetrics() {
    TFontContainer& font = *fFontContainer;
    TVariationMetrics& metrics = font.DefaultMetrics();
    TMetricsExtended& extended = font.DefaultMetricsEx();
    const int32_t em = font.GlobalMetrics().fUnitsPerEm;
    if (auto* hhea = fFontTables.Table<TTableHhea>("hhea")) hhea->VariationMetricsImport(metrics, extended);
    auto* post = fFontTables.Table<TTablePost>("post");
    if (post) post->GlobalMetricsImport(extended);
    if (auto* vhea = fFontTables.Table<TTableVhea>("vhea")) {
        font.SetIncludesVertical(true);
        vhea->VariationMetricsImport(metrics);
    } else {
        // Without vhea the vertical extent is split evenly about the baseline: an em of 1000 gives
        // 500 and -500. Values already set are kept.
        if (metrics.f_vasc == 0) metrics.f_vasc = RoundHalfUp(em * 0.5);
        if (metrics.f_vdsc == 0) metrics.f_vdsc = -RoundHalfUp(em * 0.5);
    }
    if (auto* os2 = fFontTables.Table<TTableOS_2>("OS/2")) {
        os2->VariationMetricsImport(metrics);
    } else {
        // Import has made sure that hhea exists, so the extended values used here have been filled
        // above.
        metrics.f_hasc = metrics.f_hcla = extended.fAscender;
        metrics.f_hdsc = metrics.f_hcld = extended.fDescender;
        metrics.f_hlgp = extended.fLineGap;
    }
    TDoubleRect box;
    TGlyphContainer* glyph = nullptr;
    // A zero x-height counts as not stated. It is taken from the top of the letter x, and if that
    // glyph is missing, draws nothing or measures 0, from half the em: 1024 for an em of 2048.
    if (metrics.f_xhgt == 0) {
        if (font.GlyphByCodepoint(0x78, glyph) && glyph && InkBox(*glyph, box))
            metrics.f_xhgt = RoundHalfUp(box.Bottom);
        if (metrics.f_xhgt == 0) metrics.f_xhgt = RoundHalfUp(em * 0.5);
    }
    // The same for the cap height with the letter H, falling back to 0.7 of the em: 700 for an em
    // of 1000.
    if (metrics.f_cpht == 0) {
        if (font.GlyphByCodepoint(0x48, glyph) && glyph && InkBox(*glyph, box))
            metrics.f_cpht = RoundHalfUp(box.Bottom);
        if (metrics.f_cpht == 0) metrics.f_cpht = RoundHalfUp(em * 0.7);
    }
    if (post) post->VariationMetricsImport(metrics);
    if (auto* gasp = fFontTables.Table<TTableGasp>("gasp")) gasp->VariationMetricsImport(metrics);
}

// Sets the horizontal metrics the outline readers left open and all the vertical ones. Import
// calls it once, in the early or the late form. It needs connected composites, because it measures
// them.
void TOpenTypeImporter::ImportGlyphMetrics(bool aLateForm) {
    TFontContainer& font = *fFontContainer;
    auto* hmtx = fFontTables.Table<TTableHmtx>("hmtx");
    if (!hmtx) {
        // When outlines were needed, their reader has already refused a font without hmtx; this
        // covers the import that skips them.
        if (!fOutlinesNeeded) RaiseFontException("The font is not valid, as the hmtx table is missing.");
        return;
    }
    const bool lsbAtZero = IsBitSet(uint32_t(font.GlobalMetrics().fFlags), 1);
    // Every glyph may move composites back: found through one index, not a walk of the font each.
    font.BeginCompositeMoves();
    // Ends the index of composites when the method is left, by an exception as well.
    struct TEnd {
        TFontContainer& Font;
        ~TEnd() { Font.EndCompositeMoves(); }
    } end{font};
    for (int i = 0; i < font.Count() && i < hmtx->Count(); ++i) {
        // The list is empty when the readers took no metrics, and then every glyph is handled
        // here.
        if (!fMetricsTaken.empty() && fMetricsTaken[size_t(i)]) continue;
        TGlyphContainer& glyph = font.Glyph(i);
        if (TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster()) {
            TDoubleRect box;
            // Moves are allowed now, so the answer is always true and need not be looked at. The
            // box is measured for each glyph in turn, after the moves of the glyphs before it.
            ApplyHmtxMetrics(*hmtx, *layer, i, OutlineBox(glyph, box), lsbAtZero, aLateForm, true);
        }
    }
    if (auto* vmtx = fFontTables.Table<TTableVmtx>("vmtx"))
        for (int i = 0; i < font.Count() && i < vmtx->Count(); ++i)
            if (TGlyphLayerMaster* layer = font.Glyph(i).Layers().DefaultMaster()) {
                TDoubleRect box;
                const TDoubleRect* ink = OutlineBox(font.Glyph(i), box);
                // The ink edge is read after the horizontal pass. A glyph that draws nothing is
                // placed from 0.
                layer->Metrics().InitVerticalMetrics(vmtx->GetVerticalMetricsTopSide(i),
                                                     vmtx->GetVerticalMetricsHeight(i),
                                                     ink ? ink->Bottom : 0);
            }
}

// Feeds the variation tables that are present to the importer, which already holds the axes of
// fvar, and then builds the masters. InstantiateMasters has to come last, since it works from what
// the loads left behind.
void TOpenTypeImporter::ImportVariations(TVarImporter& aVarImporter) {
    // Set ahead of the gvar load so that the choice is known before any master layer could be
    // built. The condition is the one that defers the outlines in ImportGlyfOutlines.
    aVarImporter.SetDeferMasterLayers(IsReadOnly && DeferOutlineDecoding);
    if (TMemoryStream* bytes = RawTableStream("gvar")) aVarImporter.LoadFromStreamGvar(*bytes);
    if (TMemoryStream* bytes = RawTableStream("avar")) aVarImporter.LoadFromStreamAvar(*bytes);
    if (TMemoryStream* bytes = RawTableStream("STAT")) aVarImporter.LoadFromStreamSTAT(*bytes);
    if (TMemoryStream* bytes = RawTableStream("MVAR")) aVarImporter.LoadFromStreamMVAR(*bytes);
    aVarImporter.InstantiateMasters();
    // The metrics links of master layers still to be built wait with them.
    fFontContainer->SetDeferMasterLinks(IsReadOnly && DeferOutlineDecoding && fFontContainer->FontMasters().Count() > 1);
}

// Null when the font has no such table or when the table is not kept as plain bytes. The stream
// still belongs to the table, so the pointer must not outlive its place in fFontTables.
TMemoryStream* TOpenTypeImporter::RawTableStream(const char* aTag) {
    auto* table = dynamic_cast<TStreamTable*>(fFontTables.TableByName(aTag));
    if (!table) return nullptr;
    // The readers only read: they take the table's own bytes, from their start.
    table->MemoryStream().SetPosition(0);
    return &table->MemoryStream();
}

// A slnt axis gives each master its own angle: a master at slnt -12 gets an italic angle of -12.
// The caret offsets follow afterwards, because they are worked out for masters whose angle is set.
void TOpenTypeImporter::ImportItalicAngle() {
    TFontContainer& font = *fFontContainer;
    TVariationAxes& axes = font.VariationAxes();
    for (int m = 0; m < font.FontMasters().Count(); ++m) {
        TFontMaster& master = font.FontMasters().Get(m);
        for (int a = 0; a < axes.Count(); ++a) {
            TVariationAxis& axis = axes.Get(a);
            const int location = axis.LocationIndex();
            if (axis.axisUsed && axis.AxisTag == "slnt" && location >= 0 &&
                location < int(master.Coordinates().size()))
                master.MetricsEx().fItalicAngle = master.Coordinates()[size_t(location)];
        }
    }
    TGlyphContainer* glyph = nullptr;
    // A caret offset stated by the font is respected. Only when it is 0 is one worked out for
    // every master from the capital I.
    if (font.GlyphByCodepoint(0x49, glyph) && glyph && font.DefaultMetrics().f_hcof == 0)
        for (int m = 0; m < font.FontMasters().Count(); ++m)
            font.CalcCaretOffset(font.FontMasters().Get(m), *glyph);
}

// Palettes come first, then the layers, because a layer is accepted only if its palette index is
// valid. SVG documents depend on neither and follow at the end.
void TOpenTypeImporter::ImportColor() {
    TFontContainer& font = *fFontContainer;
    if (auto* cpal = FontTableCPAL()) {
        int64_t copied = 0;
        for (const TCPALPalette& source : cpal->Palettes) {
            // Palettes may share their colour records; the copies stay bounded.
            copied += cpal->NumPaletteEntries;
            // Charged before the palette is added, so the one that would pass the limit is left
            // out with all after it. With 256 entries each, 4096 palettes fit exactly.
            if (copied > cMaxPaletteColors) {
                TWarningCollector::AddFmt("CPAL palettes beyond %d colours are skipped", {cMaxPaletteColors});
                break;
            }
            TFontPalette& palette = font.Palettes().Add();
            for (int j = 0; j < cpal->NumPaletteEntries; ++j) {
                const size_t index = size_t(source.FirstColorIndex) + size_t(j);
                // The sign is tested apart because a negative start turns into a huge unsigned
                // index. Going past the colour list raises an exception and so refuses the font,
                // unlike the limit above.
                if (source.FirstColorIndex < 0 || index >= cpal->Colors.size())
                    throw EArgumentOutOfRangeException(
                        foundation::Format("List index out of bounds (%d)", {int64_t(index)}));
                palette.Add(cpal->Colors[index].Color);
            }
        }
    }
    font.InitPalette();
    if (auto* colr = FontTableCOLR()) {
        // Base records may all name the same layer records; the layers added stay bounded.
        int64_t added = 0;
        for (const TColrBaseGlyph& base : colr->BaseGlyphs) {
            if (!font.ValidGlyphId(base.GlyphIndex) || base.NumLayers <= 0) continue;
            // The range is clipped to the layers there are: first 10 with 5 layers out of 12 gives
            // 10 and 11. A first index of -2 with 5 layers gives 0 to 2.
            const int64_t first = std::max<int64_t>(0, base.FirstLayerIndex);
            const int64_t last = std::min<int64_t>(int64_t(base.FirstLayerIndex) + base.NumLayers,
                                                   int64_t(colr->GlyphLayers.size()));
            // Tests the whole clipped range before the first layer goes in, so a base glyph gets
            // all its valid layers or none.
            if (added + std::max<int64_t>(0, last - first) > cMaxColorLayers) {
                TWarningCollector::AddFmt("COLR layers beyond %d are skipped", {cMaxColorLayers});
                break;
            }
            for (int64_t l = first; l < last; ++l) {
                const TColrGlyphLayer& layer = colr->GlyphLayers[size_t(l)];
                // A layer naming an unknown glyph or palette entry is left out by itself and does
                // not count towards the limit.
                if (font.ValidGlyphId(layer.GlyphIndex) && font.ValidPaletteId(layer.PaletteIndex)) {
                    font.AddColorLayer(base.GlyphIndex, layer.GlyphIndex, layer.PaletteIndex);
                    ++added;
                }
            }
        }
    }
    ImportSVGDocuments();
}

void TOpenTypeImporter::ImportSVGDocuments() {
    TFontContainer& font = *fFontContainer;
    auto* svg = FontTableSVG();
    if (!svg) return;
    // Records may all name one large document over every glyph: each document is parsed and
    // written out at most twice, each glyph costs something even for an empty document, and past
    // the limit nothing more is parsed or copied.
    constexpr int64_t cGlyphCost = 64;
    int64_t total = 0;
    for (const auto& document : svg->SVGDocuments) {
        // Passing the limit sets total one above it, so this test ends the outer loop at the next
        // document. A total exactly at the limit goes on.
        if (total > cMaxSVGImportBytes) break;
        const std::string bytes = document->Document.AsBytes();
        pugi::xml_document xml;
        // Default flags: no DTD, no external entities.
        const bool parsed = bool(xml.load_buffer(bytes.data(), bytes.size()));
        pugi::xml_node root = xml.document_element();
        std::string written;
        // Says that written no longer matches the tree. True at first so that the first glyph
        // causes the text to be made; later glyphs share it until the tree changes.
        bool stale = true;
        // Both ends are clipped to the font, so a range up to 65535 in a font of 100 glyphs makes
        // 100 rounds.
        const int first = std::max(0, int(document->StartGlyphID));
        const int last = std::min(int(document->EndGlyphID), font.Count() - 1);
        for (int g = first; g <= last; ++g) {
            if (!font.ValidGlyphId(g)) continue;
            TGlyphContainer& glyph = font.Glyph(g);
            if (parsed) {
                // The root's id is taken off when it names the glyph at hand. For glyphs 5 to 7
                // and the id "glyph6", glyph 5 gets the text with the id, 6 and 7 the text without
                // it. Once removed it cannot match again, hence at most two writings.
                if (pugi::xml_attribute id = root.attribute("id");
                    id && std::string(id.value()) == "glyph" + std::to_string(g)) {
                    root.remove_attribute(id);
                    stale = true;
                }
                if (stale) {
                    std::ostringstream text;
                    xml.save(text, "", pugi::format_raw);
                    written = text.str();
                    stale = false;
                }
            }
            // A document that does not parse is passed on byte for byte.
            const std::string& out = parsed ? written : bytes;
            if (total + int64_t(out.size()) + cGlyphCost > cMaxSVGImportBytes) {
                TWarningCollector::AddFmt("SVG documents beyond %d bytes are skipped (glyph %d)",
                                          {cMaxSVGImportBytes, g});
                glyph.ColorSVGDocument.Clear();
                total = cMaxSVGImportBytes + 1;
                break;
            }
            // The fixed cost bounds the number of glyphs served with empty documents too: 64 MiB
            // at 64 bytes each is 1,048,576.
            total += int64_t(out.size()) + cGlyphCost;
            TMemoryStream stream(out);
            glyph.ColorSVGDocumentFromStream(stream, int64_t(out.size()));
        }
    }
}

// Replaces the feature set by what GDEF, GSUB and GPOS hold. The set is emptied and told whether
// it is read-only before any reader runs, and a font without layout tables leaves it empty.
void TOpenTypeImporter::ImportOpenTypeFeatures() {
    TFontContainer& font = *fFontContainer;
    TOpenTypeFeatureSet* featureSet = font.FeatureSet();
    if (!featureSet) return;
    featureSet->Clear(false);
    featureSet->SetIsReadOnly(IsReadOnly);
    auto* gdef = fFontTables.Table<TTableOTBase>("GDEF");
    auto* gsub = fFontTables.Table<TTableOTBase>("GSUB");
    auto* gpos = fFontTables.Table<TTableOTBase>("GPOS");
    if (!gdef && !gsub && !gpos) return;
    // Lives to the end of the method, so the layout readers below can see a request to stop while
    // they work.
    const TLayoutReadContext::TStopScope stop(StopRequested);
    // GDEF goes first, since the lookups of the other two tables refer to its glyph classes
    // through their flags.
    if (gdef && !gdef->IsEmpty())
        TGDEFOpenTypeFeatureSetReader(featureSet).LoadFromBytes(gdef->Data().AsBytes());
    if (gsub && !gsub->IsEmpty())
        TGSUBOpenTypeFeatureSetReader(featureSet).LoadFromBytes(gsub->Data().AsBytes());
    if (gpos && !gpos->IsEmpty())
        TGPOSOpenTypeFeatureSetReader(featureSet).LoadFromBytes(gpos->Data().AsBytes());
    // Names for display, glyph flags and ligature counts serve editing, so a read-only import
    // spares the time.
    if (!IsReadOnly) {
        {
            // The inner braces end this update before the glyph flags are set.
            foundation::TUpdateGuard update(*featureSet);
            featureSet->CreatePrettyNamesEx(true, true);
        }
        // Ligatures come after this call, since the loop below goes by each glyph's type. A
        // component count the font already gave is kept; only 0 is replaced by a calculated one.
        featureSet->MarkGlyphFlags();
        for (TGlyphContainer* glyph : font)
            if (glyph->OTType() == gotLigature && glyph->LigaCompCount() == 0)
                glyph->SetLigaCompCount(glyph->LigaCompCountCalc());
    }
    // Done in both modes, after all three tables are in.
    featureSet->FromGlyphToGlobal();
}

// Copies the font's own names and then offers every Windows name record to those who refer to
// names by number: feature parameters, axes, instances and style attributes. These must have been
// imported by now, or their names would find nobody to take them.
void TOpenTypeImporter::ImportNames() {
    TFontContainer& font = *fFontContainer;
    auto* name = fFontTables.Table<TTableName>("name");
    if (!name) RaiseFontException("The font is not valid, as the name table is missing.");
    // Name 15 is reserved in the name table and is passed over. An id the container keeps no list
    // for is skipped by the null test.
    for (int id = 0; id <= 25; ++id)
        if (id != 15)
            if (TSingleNameList* list = font.NameListByID(id))
                name->FillSingleNameList(*list, uint16_t(id), font.IsSymbol());
    // Windows names of a symbol font are stored under encoding 0, others under 1.
    // ImportCharacterMap has settled which it is.
    if (TNamePlatformList* platform = name->GetPlatform(3, font.IsSymbol() ? 0 : 1))
        for (int l = 0; l < platform->Count(); ++l) {
            TNameLanguageList& language = platform->Get(l);
            for (int r = 0; r < language.Count(); ++r) {
                const TNameField& field = language.Get(r);
                // The record is handed on without looking at its id; each receiver picks out the
                // ids it refers to.
                if (font.FeatureSet())
                    font.FeatureSet()->FeatureParams().ProcessNaming(language.LanguageID, field.NameID,
                                                                     field.NameString);
                font.VariationAxes().ProcessNaming(language.LanguageID, field.NameID, field.NameString);
                font.VarInstances().ProcessNaming(language.LanguageID, field.NameID, field.NameString);
                font.StyleAttributes().ProcessNaming(language.LanguageID, field.NameID, field.NameString);
            }
        }
    font.FixFontNames();
}

namespace {
// The lookup the kern table becomes, and the feature that takes it in.
const char* const cKernTableLookupName = "KerningFromKernTable";
// Pair adjustment's lookup type code.
constexpr TLookupTypeCode cPairAdjustmentCode = 2;
} // namespace

// Uses the kern table only when the font's GPOS has no pair kerning under a kern feature.
// Otherwise it turns the table into a GPOS lookup and hangs it into a kern feature of the latn
// script's default language.
void TOpenTypeImporter::ImportKerning() {
    auto* kern = fFontTables.Table<TTableKern>("kern");
    TOpenTypeFeatureSet* featureSet = fFontContainer->FeatureSet();
    if (!kern || !featureSet) return;
    // Tells that a kern table was present, whichever of the two ways below is taken.
    fLegacyKern = true;
    // Does the font's own GPOS kern? Pair adjustments reached through a 'kern' feature. The rows
    // are those of features only, so they do not depend on the conversion below.
    TOpenTypeFeatureArray array(featureSet);
    // Filters the list step by step, in place: GSUB rows go, then all features but kern, then all
    // lookups but pair adjustment. Whatever is left is kerning the font already has.
    array.Update();
    array.RemoveGSUB();
    array.RemoveAllFeaturesExcept("kern");
    array.RemoveAllGPOSLookupsExcept(cPairAdjustmentCode);
    if (!array.Entries().empty()) {
        // GPOS kerning wins over the kern table, whose converted lookup is deleted again: of the
        // conversion only what outlives it is made, the single classes of the kern pairs' glyphs
        // (in the conversion's order) and the deletion, which recounts the references. The
        // pairs themselves would only be built to be freed.
        TAbstractFeatureSetLookup* converted = featureSet->AddLookup(LookupClassOf<TGPOSPairLookup>());
        converted->Name = cKernTableLookupName;
        converted->AddSubTable();
        TGlyphClassList& classes = featureSet->GlyphClasses();
        // Paired with EndFastGlyphId below: the speed-up for finding classes by glyph holds for
        // this loop only.
        classes.BeginFastGlyphId();
        // A glyph already forced would only be found again.
        std::vector<bool> forced(size_t(1) << 16);
        // Ids have 16 bits, so each fits the 65,536 marks. The right glyph goes before the left:
        // the pairs A V and A T, left first, create classes for V, A and T in that order.
        for (int i = 0; i < kern->Count(); ++i) {
            const TKerningPairEx& pair = kern->Get(i);
            for (const uint16_t id : {pair.Right, pair.Left})
                if (!forced[id]) {
                    forced[id] = true;
                    classes.ForceByGlyphId(id);
                }
        }
        classes.EndFastGlyphId();
        // The lookup existed only to leave these traces; the classes made above stay.
        featureSet->DeleteLookup(converted);
        return;
    }
    TKerningConverter().KernToGPOS(*featureSet, *kern);
    TAbstractFeatureSetLookup* converted = featureSet->Lookups().FindByName(cKernTableLookupName);
    // No lookup of that name means the conversion made nothing, and then no empty kern feature is
    // added.
    if (!converted) return;
    // Script and language are created if the font has none of that tag and reused otherwise, so
    // existing features of latn stay in place.
    TOpenTypeFeatureScript* latn = featureSet->Scripts().ForceByEnum("latn");
    TOpenTypeFeatureLanguage* language = latn->ForceLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag());
    TOpenTypeFeature* feature = featureSet->AddFeature("kern", false);
    feature->Name = cKernTableLookupName;
    // The feature refers to the lookup, and the language below refers to the feature; without both
    // links the shaping of text would not reach the kerning.
    feature->Lookups().AddUnique(converted);
    language->Features().Add(feature);
}

} // namespace fontengine
