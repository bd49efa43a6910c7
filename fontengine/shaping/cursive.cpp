/*
 * Connects neighbouring glyphs by placing the entry anchor of one on the exit anchor of the glyph
 * before it. Loading puts glyphs with an entry anchor in fMarks and those with an exit anchor in
 * fBases, and files the anchors under one shared anchor class. ApplyToRun finds the two classes
 * through an index from glyph to list position, or by searching the lists when there is no index.
 * Code that edits the lists has to drop the index, because the positions in it would no longer
 * fit.
 */
#include "fontengine/shaping/cursive.h"

#include "fontengine/model/fontcontainer.h"

#include <algorithm>

namespace fontengine {

void TGPOSCursiveLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    if (aContext.Reader().U16At(aOffset) != 1) return;
    OTLFLog("    - Begin processing of Cursive Attachement table Format 1");
    aContext.Require(aOffset, 1, 6);
    const uint16_t coverageOffset = aContext.Reader().U16At(aOffset + 2);
    const int count = aContext.Reader().U16At(aOffset + 4);
    TOpenTypeCoverageTable coverage;
    ReadCoverageAt(aContext, aOffset + coverageOffset, coverage);
    // Record i belongs to the glyph at coverage index i, so differing sizes would leave records or
    // glyphs without a partner.
    if (int(coverage.size()) != count)
        throw EOTLFTableReaderException("Expecting coverage table to be the same size as number of EntryExit records");
    aContext.Require(aOffset + 6, count, 4);
    TAnchorClass* entryExit = FeatureSet()->AnchorClasses().EntryExitClass();
    auto& classes = FeatureSet()->GlyphClasses();
    for (int i = 0; i < count; ++i) {
        TGlyphContainer* glyph = GlyphOfId(coverage[size_t(i)]);
        // A record is two 16-bit offsets from the subtable start: for i = 2, entry is at aOffset +
        // 14 and exit at aOffset + 16. An offset of 0 means no such anchor, so a glyph can end up
        // in both lists, one or neither.
        const uint16_t entry = aContext.Reader().U16At(aOffset + 6 + 4 * i);
        const uint16_t exit = aContext.Reader().U16At(aOffset + 8 + 4 * i);
        if (entry) {
            ReadAnchor(aContext, aOffset + entry, glyph, entryExit, true, 0);
            fMarks.Add(classes.ForceByGlyphId(coverage[size_t(i)]));
        }
        if (exit) {
            ReadAnchor(aContext, aOffset + exit, glyph, entryExit, false, 0);
            fBases.Add(classes.ForceByGlyphId(coverage[size_t(i)]));
        }
    }
    BuildCursiveIndex();
}

// The glyph at aIndex is not tested against the lookup flags; the one it attaches to is.
bool TGPOSCursiveLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex, int) {
    TScriptSegment& segment = *aScriptSegment;
    if (segment.AtBreakPoint() || aIndex <= 0 || !segment.ValidIndex(aIndex)) return false;
    TAbstractFeatureSetLookup* lookup = Parent();
    const uint16_t flags = lookup ? lookup->Flags() : 0;
    const int previous = segment.GetPrecedingBaseGlyph(aIndex, flags, lookup ? lookup->AttachClass() : nullptr,
                                                       lookup ? lookup->FilterClass() : nullptr, 7);
    if (previous < 0) return false;
    TGlyphContainer* exitGlyph = segment[previous]->Glyph();
    TGlyphContainer* entryGlyph = segment[aIndex]->Glyph();
    TGlyphClass* exitClass = nullptr;
    TGlyphClass* entryClass = nullptr;
    // Only an existing index is rebuilt when the generation has moved on. One dropped by
    // BreakClass or RemoveClass stays absent, and the lists are searched instead.
    if (fAttachIndex && fAttachIndex->Generation != FeatureSet()->IndexGeneration()) BuildCursiveIndex();
    if (fAttachIndex) {
        const auto entry = fAttachIndex->FirstMark.find(entryGlyph);
        const auto exit = fAttachIndex->FirstBase.find(exitGlyph);
        // Both halves are needed: an entry on this glyph and an exit on the previous one.
        if (entry == fAttachIndex->FirstMark.end() || exit == fAttachIndex->FirstBase.end()) return false;
        entryClass = fMarks[entry->second];
        exitClass = fBases[exit->second];
    } else {
        exitClass = fBases.FindClassByGlyph(exitGlyph);
        entryClass = fMarks.FindClassByGlyph(entryGlyph);
    }
    if (!exitClass || !entryClass) return false;
    const TGlyphAnchors& anchors = FeatureSet()->Anchors();
    // These locals own the anchor instances and must outlive the StoreMark call, which gets plain
    // pointers taken from them.
    const auto exitAnchors = anchors.InstanceNeededExit(exitGlyph, segment.Layer());
    const auto entryAnchors = anchors.InstanceNeededEntry(entryGlyph, segment.Layer());
    segment.StoreMark(previous, aIndex, exitClass, entryClass, exitGlyph, entryGlyph, 0,
                      ValidAnchorOf(exitAnchors.get(), 0), ValidAnchorOf(entryAnchors.get(), 0), true,
                      flags & RightToLeft);
    return true;
}

// try_emplace keeps the first position found, so a glyph in classes 0 and 3 of a list maps to 0.
// The index is filled completely before it replaces the old one.
void TGPOSCursiveLookupSub::BuildCursiveIndex() {
    auto index = std::make_shared<TAttachIndex>();
    for (int i = 0; i < fBases.Count(); ++i)
        if (const TGlyphClass* cls = fBases[i])
            for (const TGlyphContainer* glyph : cls->Glyphs())
                index->FirstBase.try_emplace(glyph, i);
    for (int i = 0; i < fMarks.Count(); ++i)
        if (const TGlyphClass* cls = fMarks[i])
            for (const TGlyphContainer* glyph : cls->Glyphs())
                index->FirstMark.try_emplace(glyph, i);
    index->Generation = FeatureSet()->IndexGeneration();
    fAttachIndex = std::move(index);
}

void TGPOSCursiveLookupSub::BuildWrongCursiveIndexForTest() {
    BuildCursiveIndex();
    // The copy keeps the current generation, so ApplyToRun uses it without rebuilding. Removing
    // even positions makes glyphs of fMarks classes 0, 2 and so on look as if they had no entry.
    auto wrong = std::make_shared<TAttachIndex>(*fAttachIndex);
    std::erase_if(wrong->FirstMark, [](const auto& aEntry) { return aEntry.second % 2 == 0; });
    fAttachIndex = std::move(wrong);
}

// Marks the shared anchor class and the anchors of the listed glyphs as used, entries through
// fMarks and exits through fBases.
void TGPOSCursiveLookupSub::ReferenceAnchors() {
    TAnchorClass* entryExit = FeatureSet()->AnchorClasses().EntryExitClass();
    entryExit->Reference();
    for (bool mark : {true, false}) {
        TGlyphClass glyphs(FeatureSet(), gcsUndefined);
        (mark ? fMarks : fBases).GetFlatClass(&glyphs, true);
        for (TGlyphContainer* glyph : glyphs.Glyphs())
            FeatureSet()->Anchors().ReferenceAnchors(glyph, entryExit, mark);
    }
}

void TGPOSCursiveLookupSub::BreakClass(TGlyphClass* aClass) {
    fAttachIndex.reset();
    auto& classes = FeatureSet()->GlyphClasses();
    for (TGlyphClassReferenceList* list : {&fBases, &fMarks}) {
        auto& items = list->Items();
        // Going backwards keeps the inserted single-glyph classes from being visited again. A list
        // [X, C, Y] with C = {a, b} becomes [X, a, b, Y]; at moves along so that the glyphs keep
        // their order, and an empty class just disappears.
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            if (items[size_t(i)] != aClass) continue;
            items.erase(items.begin() + i);
            int at = i;
            for (TGlyphContainer* glyph : aClass->Glyphs())
                items.insert(items.begin() + at++, classes.ForceByGlyph(glyph));
        }
    }
}

void TGPOSCursiveLookupSub::RemoveClass(TGlyphClass* aClass) {
    fAttachIndex.reset();
    fBases.RemoveAll(aClass);
    fMarks.RemoveAll(aClass);
}

TOpenTypeCoverageTable TGPOSCursiveLookupSub::CoveredGlyphs() const {
    TOpenTypeCoverageTable coverage;
    // A glyph with both an entry and an exit is in both lists but is covered once. The final sort
    // is needed because a coverage table lists its glyphs in ascending order.
    for (const TGlyphClassReferenceList* list : {&fBases, &fMarks})
        for (TGlyphClass* cls : *list)
            for (TGlyphContainer* glyph : cls->Glyphs())
                coverage.AddUnique(GlyphID(glyph->GlyphIndex()));
    coverage.SortByGlyphIndex();
    return coverage;
}

} // namespace fontengine
