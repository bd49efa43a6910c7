/*
 * Turns the bytes of a GDEF table into changes on one feature set and its font. Loading from a
 * stream only cuts out the table's bytes; the loader then keeps them twice, as a string for
 * bounded field reads and as a memory stream for the class, coverage and variation loaders, which
 * read from a position. Each nonzero header offset leads to one reader. The variation store is
 * read before the ligature carets, because variable carets look up their deltas in it. Glyph
 * types, the store and the carets are skipped when the feature set has no font.
 */
#include "fontengine/layout/readers/gdefreader.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/packeddeltas.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace fontengine {

namespace {

// Glyph type values above gotComponent are not defined; such glyphs stay unassigned.
constexpr int cLastGlyphType = 4;

} // namespace

// A length beyond the stream's end is cut to what remains: with 100 bytes left, aLength 500 reads
// 100.
void TGDEFOpenTypeFeatureSetReader::LoadFromStream(foundation::TStream& aStream, int64_t aLength) {
    const int64_t available = Remaining(aStream);
    const int64_t length = aLength < 0 ? available : std::min(aLength, available);
    std::string bytes(size_t(std::max<int64_t>(length, 0)), '\0');
    if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    LoadFromBytes(std::move(bytes));
}

void TGDEFOpenTypeFeatureSetReader::Require(int64_t aAt, int64_t aCount, int64_t aSize) const {
    const int64_t size = int64_t(fBytes.size());
    // Dividing the room left, instead of multiplying count by size, cannot overflow, and the first
    // two tests keep that room from going negative. With 20 bytes, offset 10 and records of 4
    // bytes, 10 / 4 gives 2, so two records pass and three raise. aSize must not be zero.
    if (aAt < 0 || aAt > size || aCount > (size - aAt) / aSize)
        throw EOTLFTableReaderException(foundation::Format(
            "Table data ends early: %d records of %d bytes at offset %d", {aCount, aSize, aAt}));
}

// All callers share this one stream, so the position holds only until the next call; load from it
// at once.
foundation::TMemoryStream& TGDEFOpenTypeFeatureSetReader::StreamAt(int64_t aAt) {
    fStream.SetPosition(aAt);
    return fStream;
}

void TGDEFOpenTypeFeatureSetReader::LoadFromBytes(std::string aBytes) {
    fBytes = std::move(aBytes);
    fStream.Clear();
    fStream.WriteBuffer(fBytes.data(), int64_t(fBytes.size()));
    // An empty or very short table reads as version 0 here and leaves the feature set untouched.
    if (Bytes().U16At(0) != 1) return;
    const uint16_t minor = Bytes().U16At(2);
    const uint16_t glyphClassDef = Bytes().U16At(4), ligCaretList = Bytes().U16At(8),
                   markAttachClassDef = Bytes().U16At(10);
    // These two offsets came with minor versions 2 and 3. In an older table the same bytes already
    // belong to other data, so they must not be read as offsets.
    const uint16_t markGlyphSetsDef = minor >= 2 ? Bytes().U16At(12) : 0;
    const uint32_t itemVarStore = minor >= 3 ? U32(14) : 0;
    if (glyphClassDef) ReadGlyphClassDef(glyphClassDef);
    if (itemVarStore) ReadItemVariationStore(itemVarStore);
    if (ligCaretList) ReadLigCaretList(ligCaretList);
    if (markAttachClassDef) ReadMarkAttachClassDef(markAttachClassDef);
    if (markGlyphSetsDef) ReadMarkGlyphSetsDef(markGlyphSetsDef);
}

void TGDEFOpenTypeFeatureSetReader::ReadGlyphClassDef(int64_t aAt) {
    auto* font = fFeatureSet->FontContainer();
    if (!font) return;
    TOTClassDef classDef;
    classDef.LoadFromStream(StreamAt(aAt));
    // ClassCount includes class 0, so the highest class is one less. A count of 7 gives min(6, 4)
    // = 4: classes 5 and 6 are passed over, and their glyphs become unassigned in the last loop.
    const int last = std::min(classDef.ClassCount() - 1, cLastGlyphType);
    std::vector<bool> classed(size_t(font->Count()), false);
    for (int value = 1; value <= last; ++value)
        for (GlyphID id : classDef.GetClass(value)) {
            // A glyph outside the font ends its class; the next class is read.
            if (id >= font->Count()) break;
            font->Glyph(id).SetOTType(TGlyphOpenTypeType(value));
            classed[id] = true;
        }
    // A glyph the table leaves out has class 0: neither base nor mark, whatever its character.
    for (int id = 0; id < font->Count(); ++id)
        if (!classed[size_t(id)]) font->Glyph(id).SetOTType(gotUnassigned);
}

void TGDEFOpenTypeFeatureSetReader::ReadItemVariationStore(int64_t aAt) {
    if (auto* font = fFeatureSet->FontContainer()) font->ItemVariationStore().LoadFromStream(StreamAt(aAt));
}

void TGDEFOpenTypeFeatureSetReader::ReadLigCaretList(int64_t aAt) {
    auto* font = fFeatureSet->FontContainer();
    if (!font) return;
    const uint16_t coverageOffset = Bytes().U16At(aAt), count = Bytes().U16At(aAt + 2);
    Require(aAt + 4, count, 2);
    TOpenTypeCoverageTable coverage(fFeatureSet);
    coverage.LoadFromStream(StreamAt(aAt + coverageOffset));
    // Coverage entry i belongs to caret offset i, so the two counts must agree before the loop
    // indexes both by i.
    if (int(coverage.size()) != count)
        throw foundation::Exception(foundation::Format("Coverage table count (%d) does not match LigGlyphCount (%d)",
                                                       {int(coverage.size()), int(count)}));
    for (int i = 0; i < count; ++i) {
        const int id = coverage[size_t(i)];
        // Unlike in ReadGlyphClassDef, a glyph outside the font raises here, and the parts of the
        // table that follow are not read.
        if (id >= font->Count()) foundation::RaiseListIndexError(id);
        // Offsets count from the start of the caret list: a list at 100 with an entry of 20 leads
        // to 120.
        ReadLigGlyph(aAt + Bytes().U16At(aAt + 4 + 2 * i), font->Glyph(id));
    }
}

void TGDEFOpenTypeFeatureSetReader::ReadLigGlyph(int64_t aAt, TGlyphContainer& aGlyph) {
    auto* font = fFeatureSet->FontContainer();
    const uint16_t count = Bytes().U16At(aAt);
    Require(aAt + 2, count, 2);
    for (int k = 0; k < count; ++k) {
        const int64_t caret = aAt + Bytes().U16At(aAt + 2 + 2 * k);
        const uint16_t format = Bytes().U16At(caret);
        // Format 2 names a contour point instead of a coordinate and is skipped. k still advances,
        // so later carets keep the index they have in the table.
        if (format != 1 && format != 3) continue;
        const int16_t coordinate = int16_t(Bytes().U16At(caret + 2));
        auto* caretClass = fFeatureSet->AnchorClasses().ForceClass("caret");
        auto* anchor = fFeatureSet->Anchors().ForceAnchor(&aGlyph, caretClass, false, k);
        // A caret has only an X coordinate; the anchor's Y stays as it was.
        anchor->SetCoords(coordinate, anchor->YCoord());
        if (format != 3) continue;
        const uint16_t deviceOffset = Bytes().U16At(caret + 4);
        if (deviceOffset == 0) continue;
        const int64_t device = caret + deviceOffset;
        const uint16_t outer = Bytes().U16At(device), inner = Bytes().U16At(device + 2);
        // 0x8000 marks a variation index, whose first two words are the outer and inner delta
        // indices. Any other value is a device table for pixel sizes, and the caret keeps just its
        // default coordinate.
        if (Bytes().U16At(device + 4) != 0x8000) continue;
        auto& store = font->ItemVariationStore();
        TVarTupleRefs tuples;
        store.ApplicableTuples(outer, tuples);
        // Each region that applies to the outer index gets its own master and anchor, holding
        // default plus delta: a coordinate of 300 with a delta of -20 gives 280.
        for (const TVarTuple* tuple : tuples) {
            auto& master = font->FontMasters().ForceMaster(*tuple);
            auto* layer = fFeatureSet->Anchors().ForceAnchor(&aGlyph, caretClass, false, k, &master);
            // Extreme deltas stop at the ends of the 16-bit range instead of wrapping round.
            layer->SetCoords(int16_t(ClampToInt16(int64_t(coordinate) + store.GetDelta(*tuple, outer, inner))),
                             layer->YCoord());
        }
    }
}

void TGDEFOpenTypeFeatureSetReader::ReadMarkAttachClassDef(int64_t aAt) {
    TOTClassDef classDef;
    classDef.LoadFromStream(StreamAt(aAt));
    auto& classes = fFeatureSet->GlyphClasses();
    // Up to 65,535 classes, each named among all the others.
    TGlyphClassList::TFastScope fast(classes);
    // Class 0 takes the first place so that, in a list that starts empty, class value n sits at
    // index n.
    fFeatureSet->AttachClasses().Add(classes.Class0());
    // Each value up to the highest gets a class, even one without glyphs. If a table uses only 1
    // and 3, class 2 is still added, or 3 would move down to index 2.
    for (int value = 1; value < classDef.ClassCount(); ++value) {
        // Owned until listed: a glyph the font lacks raises before then.
        auto owned = std::make_unique<TGlyphClass>(fFeatureSet, gcsFont);
        owned->AddGlyphByIDs(classDef.GetClass(value));
        auto* cls = owned.release();
        classes.Add(cls);
        classes.CreateUniqueAutoClassName(cls, "MarkAttachmentClass");
        fFeatureSet->AttachClasses().Add(cls);
    }
}

void TGDEFOpenTypeFeatureSetReader::ReadMarkGlyphSetsDef(int64_t aAt) {
    // The count follows a 16-bit format field. The offsets after it are 32-bit, hence records of 4
    // bytes.
    const uint16_t count = Bytes().U16At(aAt + 2);
    Require(aAt + 4, count, 4);
    auto& classes = fFeatureSet->GlyphClasses();
    TGlyphClassList::TFastScope fast(classes);
    // Sets are added in table order, including empty ones, because a set is known by its index
    // alone.
    for (int i = 0; i < count; ++i) {
        TOpenTypeCoverageTable coverage(fFeatureSet);
        coverage.LoadFromStream(StreamAt(aAt + U32(aAt + 4 + 4 * i)));
        auto owned = std::make_unique<TGlyphClass>(fFeatureSet, gcsGDEF);
        owned->AddGlyphByIDs(coverage);
        auto* cls = owned.release();
        classes.Add(cls);
        classes.CreateUniqueAutoClassName(cls, "MarkFilteringSet");
        fFeatureSet->FilterClasses().Add(cls);
    }
}

} // namespace fontengine
