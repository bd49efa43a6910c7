/*
 * Writes a whole GDEF table at the current stream position. SaveToStream leaves a gap for the
 * header, appends each subtable that has content while noting where it starts, then goes back and
 * fills the gap with the offsets. An offset of 0 says that a subtable is absent. Ligature carets
 * are rendered into a stream of their own first, so that their size shows whether there are any.
 * The start position kept in fStartPos is the base of the header offsets.
 */
#include "fontengine/layout/writers/writergdef.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/writers/optimizer.h"
#include "fontengine/layout/writers/writer.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/variationstore.h"

namespace fontengine {

using foundation::TMemoryStream;

namespace {

// The numbers are the glyph classes that GDEF defines, so they must not be renumbered. 0 means no
// class; WriteGlyphClassDef leaves such glyphs out, and a reader takes a glyph that is not listed
// as class 0.
int GlyphClassOfType(TGlyphOpenTypeType aType) {
    switch (aType) {
    case gotBase:
        return 1;
    case gotLigature:
        return 2;
    case gotMark:
        return 3;
    case gotComponent:
        return 4;
    default:
        return 0;
    }
}

// Offsets of the header count from the start of GDEF and are 16-bit.
uint32_t HeaderOffset(int64_t aValue) {
    CheckUInt16(aValue, "GDEF header offset");
    return uint32_t(aValue);
}

} // namespace

void TGDEFOpenTypeFeatureSetWriter::SetGlyphClass(TOTClassDef& aClassDef, int aGlyphId, int aClass) {
    const int current = aClassDef.ClassOf(aGlyphId);
    if (current == aClass) return;
    if (current <= 0) {
        aClassDef.AddSingle(aClass, aGlyphId);
    } else if (current == 1 || current == 2) {
        aClassDef.MoveToClass(aGlyphId, current, aClass);
    } else if (current != 3) {
        RaiseFmt("Cannot add glyphid \"%d\" to class \"%d\" because it is already defined in class \"%d\"",
                 {aGlyphId, aClass, current});
    }
}

// Returns false before it writes a byte, so the caller can keep the offset at 0 and place the next
// subtable at the same position.
bool TGDEFOpenTypeFeatureSetWriter::WriteGlyphClassDef(TStream& aStream) {
    TFontContainer* font = fFeatureSet->FontContainer();
    if (!font) return false;
    fFeatureSet->MarkGlyphFlags();
    TOTClassDef classDef;
    // Each glyph comes once into the empty definition, so it has no class yet: asking the
    // definition first would search every class for every glyph.
    for (int gid = 0; gid < font->Count(); ++gid) {
        const int cls = GlyphClassOfType(font->Glyph(gid).OTTypeUsed());
        if (cls) classDef.AddSingle(cls, gid);
    }
    if (classDef.ClassCount() <= 1) return false;
    classDef.SaveToStream(aStream);
    return true;
}

// Leaves aStream empty when there is no font, no anchor class called "caret" or no glyph with such
// anchors; SaveToStream takes size 0 as "no caret list".
void TGDEFOpenTypeFeatureSetWriter::BuildLigCaretList(TMemoryStream& aStream) {
    TFontContainer* font = fFeatureSet->FontContainer();
    const TAnchorClass* caret = fFeatureSet->AnchorClasses().FindByName("caret");
    if (!font || !caret) return;
    TOpenTypeCoverageTable coverage;
    std::vector<std::pair<const TOTGPOSAnchorList*, const TGlyphContainer*>> sets;
    for (int gid = 0; gid < font->Count(); ++gid)
        if (const TOTGPOSAnchorList* set = fFeatureSet->Anchors().Anchors(&font->Glyph(gid), caret, false)) {
            // Coverage and sets grow in step and in ascending glyph order: the n-th caret offset
            // belongs to the n-th covered glyph, so neither may be sorted or filtered alone.
            coverage.push_back(GlyphID(gid));
            sets.emplace_back(set, &font->Glyph(gid));
        }
    if (coverage.empty()) return;
    TTableOptimizer optimizer(&aStream, aStream.Position());
    optimizer.SetFeatureSet(fFeatureSet);
    const int64_t start = aStream.Position();
    // Both optimizer calls get the position of the offset field that is about to be written; for
    // the coverage, the first field, that is the start of the list.
    WriteUInt16BE(aStream, optimizer.OptStoreCoverage(aStream, start, cOffset16, coverage));
    WriteUInt16BE(aStream, uint32_t(sets.size()));
    for (const auto& [set, glyph] : sets)
        WriteUInt16BE(aStream,
                      optimizer.OptStoreLigatureGlyph(aStream, aStream.Position(), cOffset16, set, glyph));
    // Runs after the whole offset array is in place, so the array stays contiguous behind the
    // coverage offset and the count.
    optimizer.ProcessAll(aStream);
}

// The class number is the index in the attach class list. Lookup flags name mark attachment
// classes by number, so the order of the list must be kept. Entry 0 is skipped because class 0
// stands for glyphs without a class.
void TGDEFOpenTypeFeatureSetWriter::WriteMarkAttachClassDef(TStream& aStream) {
    auto& attach = fFeatureSet->AttachClasses();
    TOTClassDef classDef;
    for (int n = 1; n < attach.Count(); ++n) {
        classDef.ForceClass(n);
        TGlyphIdList ids;
        attach[n]->GetGlyphIdList(ids);
        for (GlyphID id : ids)
            classDef.AddSingle(n, id);
    }
    classDef.SaveToStream(aStream);
}

// Sets are written in the order of the filter class list, since lookups select a mark glyph set by
// its index.
void TGDEFOpenTypeFeatureSetWriter::WriteMarkGlyphSetsDef(TStream& aStream) {
    auto& filters = fFeatureSet->FilterClasses();
    const int64_t start = aStream.Position();
    // Two 16-bit fields, format and count, and then one 32-bit offset per set. With 3 filters the
    // header takes 4 + 4 * 3 = 16 bytes, so the first coverage table starts at offset 16.
    const int64_t headerSize = 4 + 4 * int64_t(filters.Count());
    CheckUInt16(filters.Count(), "MarkGlyphSetsDef count");
    aStream.SetSize(start + headerSize);
    aStream.SetPosition(start + headerSize);
    std::vector<uint32_t> offsets;
    for (TGlyphClass* filter : filters) {
        // Counted from the start of this subtable, not from the start of GDEF, so HeaderOffset
        // does not apply here.
        offsets.push_back(uint32_t(aStream.Position() - start));
        TOpenTypeCoverageTable coverage;
        filter->BuildCoverageTable(coverage);
        coverage.SaveToStream(aStream);
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(start);
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint32_t(filters.Count()));
    for (uint32_t offset : offsets)
        WriteUInt32BE(aStream, offset);
    aStream.SetPosition(end);
}

void TGDEFOpenTypeFeatureSetWriter::SaveToStream(TStream& aStream) {
    fStartPos = aStream.Position();
    TFontContainer* font = fFeatureSet->FontContainer();
    TMemoryStream ligCarets;
    BuildLigCaretList(ligCarets);
    const bool store = font && !font->ItemVariationStore().IsEmpty();
    // The minor version decides which trailing header fields exist. Version 1.3 includes the field
    // of 1.2, so a font with a variation store gets a mark glyph sets table even without filters:
    // 4 bytes with a count of 0.
    const int minor = store ? 3 : fFeatureSet->FilterClasses().Count() > 0 ? 2 : 0;
    // Version and four 16-bit offsets make 4 + 8 = 12 bytes; the mark sets offset brings it to 14
    // and the 32-bit store offset to 18. This must match the fields written at the end, or they
    // would run into the first subtable.
    const int64_t headerSize = minor == 3 ? 18 : minor == 2 ? 14 : 12;
    // The larger of the two sizes is used, so a stream that already reaches past the header is not
    // shortened.
    aStream.SetSize(std::max(aStream.Size(), fStartPos + headerSize));
    aStream.SetPosition(fStartPos + headerSize);

    uint32_t glyphClassDef = 0, ligCaretList = 0, markAttach = 0, markSets = 0, varStore = 0;
    // Taken before the call, because writing the class definition moves the position.
    int64_t at = aStream.Position();
    if (WriteGlyphClassDef(aStream)) glyphClassDef = HeaderOffset(at - fStartPos);
    if (ligCarets.Size()) {
        ligCaretList = HeaderOffset(aStream.Position() - fStartPos);
        // The finished list can be copied as a block because the offsets in it are relative to its
        // own tables, not to the place where it lands.
        aStream.Write(ligCarets.Memory(), ligCarets.Size());
    }
    // Entry 0 is never written, so a list with that entry alone needs no subtable.
    if (fFeatureSet->AttachClasses().Count() > 1) {
        markAttach = HeaderOffset(aStream.Position() - fStartPos);
        WriteMarkAttachClassDef(aStream);
    }
    if (minor >= 2) {
        markSets = HeaderOffset(aStream.Position() - fStartPos);
        WriteMarkGlyphSetsDef(aStream);
    }
    if (minor == 3) {
        // This header field is 32 bits wide, so it needs no 16-bit check. Being last, a large
        // store cannot push another subtable out of 16-bit reach.
        varStore = uint32_t(aStream.Position() - fStartPos);
        font->ItemVariationStore().SaveToStream(aStream, font->VariationAxes());
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(fStartPos);
    WriteUInt16BE(aStream, 1);
    WriteUInt16BE(aStream, uint32_t(minor));
    WriteUInt16BE(aStream, glyphClassDef);
    // The offset of the attachment point list; this writer produces none, so it is always null.
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, ligCaretList);
    WriteUInt16BE(aStream, markAttach);
    if (minor >= 2) WriteUInt16BE(aStream, markSets);
    if (minor == 3) WriteUInt32BE(aStream, varStore);
    // Leaves the stream behind the last subtable instead of behind the header, so whatever the
    // caller writes next does not overwrite the table.
    aStream.SetPosition(end);
}

} // namespace fontengine
