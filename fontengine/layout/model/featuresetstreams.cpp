// The feature set as a whole: its project, undo and masters streams, copy and comparison, the
// master operations of variable fonts and the glyph-name suffixes proposed from features.
#include "fontengine/layout/model/featureset.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"
#include "fontengine/variations/variationaxes.h"
#include "foundation/updateguard.h"

#include <cstdio>

namespace fontengine {

namespace {

// The eight parts of the current project form, in the order they are written.
enum class TProjectPart {
    AnchorClasses,
    Anchors,
    GlyphClasses,
    Lookups,
    Features,
    Scripts,
    Params,
    Variations
};

// The attach and filter class lists are not part of the project form; a failed load puts them back.
struct TClassRefs {
    // Ids are kept instead of pointers because a load replaces the glyph classes, so a pointer
    // taken before it could not be used afterwards.
    std::vector<int32_t> Attach, Filter;
    // Id234 has to be current when this runs. LoadFromProjectStreamEx ensures that by writing its
    // snapshot first, which renumbers everything.
    static std::vector<int32_t> Of(const TGlyphClassReferenceList& aList) {
        std::vector<int32_t> ids;
        for (auto* cls : aList)
            ids.push_back(cls->Id234());
        return ids;
    }
    // Looks each id up as an index in the reloaded class list, so it must run after the glyph
    // classes are back. An id without a class is dropped.
    static void Restore(TGlyphClassReferenceList& aList, const std::vector<int32_t>& aIds,
                        TGlyphClassList& aClasses) {
        aList.Clear();
        for (int32_t id : aIds)
            if (aClasses.ValidIndex(id)) aList.Add(aClasses[id]);
    }
};

// Every part begins with at least a count. The stream helpers read zeros past the end, so without
// this check a cut stream would load as a shorter model.
void NeedPart(TStream& aStream) {
    if (!HasBytes(aStream, 4)) throw foundation::EReadError("Stream read error");
}

} // namespace

// Counts from zero: both anchor lists are cleared first, then the lookups mark what they use.
// Without the clearing, a second call would add to the old counts.
void TOpenTypeFeatureSet::UpdateReferenceAnchorCounters() {
    fAnchors->ClearReferences();
    fAnchorClasses->ClearReferences();
    fLookups->ReferenceAnchors();
}

// Stands in for sets that have no font stream reader of their own; the assertion names the class
// that was asked.
void TOpenTypeFeatureSet::DoLoadFromFontStream(TOpenTypeFeatureFontStream&) {
    AssertFmt(false, "DoLoadFromFontStream not implemented in \"%s\"", {ClassName()});
}

// ---- Project stream ------------------------------------------------------------------------------

static void SavePart(TOpenTypeFeatureSet& aSet, TProjectPart aPart, TStream& aStream) {
    // Writes exactly one part. Saving and EqualContent share it, so what is compared is the same
    // bytes that would be stored.
    switch (aPart) {
    case TProjectPart::AnchorClasses:
        aSet.AnchorClasses().SaveToStreamInk14(aStream);
        break;
    case TProjectPart::Anchors:
        aSet.Anchors().SaveToProjectStream(aStream);
        break;
    case TProjectPart::GlyphClasses:
        aSet.GlyphClasses().SaveToProjectStream(aStream);
        break;
    case TProjectPart::Lookups:
        aSet.Lookups().SaveToProjectStream(aStream);
        break;
    case TProjectPart::Features:
        aSet.Features().SaveToProjectStream(aStream);
        break;
    case TProjectPart::Scripts:
        aSet.Scripts().SaveToProjectStream(aStream);
        break;
    case TProjectPart::Params:
        aSet.FeatureParams().SaveToProjectStream(aStream);
        break;
    case TProjectPart::Variations:
        aSet.FeatureVariations().SaveToProjectStream(aStream);
        break;
    }
}

// Puts the version number in front of the body. LoadFromProjectStreamEx expects that number, while
// LoadFromProjectStreamInk14 and the in-memory copies work on the bare body.
void TOpenTypeFeatureSet::SaveToProjectStreamEx(TStream& aStream) {
    WriteInteger(aStream, int32_t(cStreamVersion));
    SaveToProjectStream(aStream);
}

void TOpenTypeFeatureSet::SaveToProjectStream(TStream& aStream) {
    // Parts refer to each other by number, for example a feature variation writes the Id234 of its
    // features, so the numbers must match list positions before the first part is written.
    UpdateIds();
    for (auto part : {TProjectPart::AnchorClasses, TProjectPart::Anchors, TProjectPart::GlyphClasses,
                      TProjectPart::Lookups, TProjectPart::Features, TProjectPart::Scripts,
                      TProjectPart::Params, TProjectPart::Variations})
        SavePart(*this, part, aStream);
}

void TOpenTypeFeatureSet::LoadFromProjectStreamEx(TStream& aStream) {
    NeedPart(aStream);
    const uint32_t version = uint32_t(ReadInteger(aStream));
    // The number is compared as unsigned, so a negative one such as -1 becomes ffffffff and is
    // refused as too high. Versions from 2 up to the current one are accepted.
    if (version < 2 || version > cStreamVersion) {
        Version = version;
        char text[64];
        std::snprintf(text, sizeof text, "Unsupported OpenType feature format %.8x", unsigned(version));
        Error(text);
    }
    // What the model holds now, so that a stream failing half-way changes nothing.
    foundation::TMemoryStream snapshot;
    // The snapshot is a body without a version number, always in the current form whatever the
    // version of the incoming stream. It must be taken before the two id lists below, since saving
    // also refreshes the ids they read.
    SaveToProjectStream(snapshot);
    const TClassRefs refs{TClassRefs::Of(*fAttachClasses), TClassRefs::Of(*fFilterClasses)};
    // Created before the try block, so it spans the load and, on failure, the restoring as well.
    foundation::TUpdateGuard update(*this);
    try {
        // Version describes the stream while it is being read, because the older reader decides by
        // it which parts to expect. After the load it returns to the current version, the form in
        // which the set is saved.
        Version = version;
        if (version == cStreamVersion)
            LoadFromProjectStreamInk14(aStream);
        else
            LoadFromProjectStreamInk13(aStream);
        Version = cStreamVersion;
    } catch (...) {
        // The snapshot is in the current form, so Version has to say so before it is read back.
        // The class lists come last because their ids index the restored glyph classes, and the
        // original exception then goes on to the caller.
        Version = cStreamVersion;
        snapshot.SetPosition(0);
        LoadFromProjectStreamInk14(snapshot);
        TClassRefs::Restore(*fAttachClasses, refs.Attach, *fGlyphClasses);
        TClassRefs::Restore(*fFilterClasses, refs.Filter, *fGlyphClasses);
        throw;
    }
}

// The older forms replace classes, lookups, features and scripts but keep the rest: the GDEF class
// lists would name freed classes and are emptied, and the feature variations name their features
// again by position afterwards (a position the new list lacks drops the substitution).
void TOpenTypeFeatureSet::LoadFromProjectStreamInk13(TStream& aStream) {
    // The positions noted below are Id234 values, so they are refreshed while the old features
    // still exist.
    fFeatures->UpdateIds();
    // One inner list for each variation, in list order, holding pairs of from and to positions; -1
    // stands for a side without a feature.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> substitutions;
    for (auto* variation : *fFeatureVariations) {
        substitutions.emplace_back();
        for (auto* substitution : variation->Substitutions())
            substitutions.back().emplace_back(
                substitution->FeatureFrom ? substitution->FeatureFrom->Id234() : -1,
                substitution->FeatureTo ? substitution->FeatureTo->Id234() : -1);
        // Emptied before the features are reloaded, so that no substitution keeps pointing at a
        // feature that has been replaced.
        variation->Substitutions().Clear();
    }
    fAttachClasses->Clear();
    fFilterClasses->Clear();
    NeedPart(aStream);
    fGlyphClasses->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    fLookups->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    fFeatures->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    fScripts->LoadFromProjectStream(aStream);
    // Streams up to version 8 end after the scripts, and the present feature parameters stay. From
    // version 9 on a further part follows.
    if (Version > 8) {
        NeedPart(aStream);
        fFeatureParams->LoadFromProjectStreamInk13(aStream, Version);
    }
    // The variation list itself is not changed by this load, so index i still pairs each variation
    // with its noted positions. With four features in the new list, a pair of 3 and 5 is dropped
    // because position 5 does not exist.
    for (int i = 0; i < fFeatureVariations->Count(); ++i)
        for (const auto& [from, to] : substitutions[size_t(i)])
            if (fFeatures->ValidIndex(from) && fFeatures->ValidIndex(to))
                (*fFeatureVariations)[i]->Substitutions().AddSubstitution((*fFeatures)[from],
                                                                          (*fFeatures)[to]);
}

void TOpenTypeFeatureSet::LoadFromProjectStreamInk14(TStream& aStream) {
    // Starts from an empty set; the parts must then be read in the order SavePart wrote them.
    // Feature variations look their features up by index in the feature list, so features have to
    // be loaded before them.
    Clear(true);
    NeedPart(aStream);
    fAnchorClasses->LoadFromStreamInk14(aStream);
    NeedPart(aStream);
    fAnchors->LoadFromStreamInk14(aStream);
    NeedPart(aStream);
    fGlyphClasses->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    fLookups->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    fFeatures->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    fScripts->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    fFeatureParams->LoadFromProjectStream(aStream);
    NeedPart(aStream);
    // The last part reads only what its counts have shown to be there.
    fFeatureVariations->LoadFromProjectStream(aStream);
}

// ---- Undo streams --------------------------------------------------------------------------------

void TOpenTypeFeatureSet::SaveToUndoStream(TStream& aStream) {
    // Has to come first, as the parts written next depend on what is prepared for the deletion.
    PrepareForGlyphDeletion();
    fGlyphClasses->SaveToUndoStream(aStream);
    // No lookup count is written at this level. Each lookup writes its own stretch of the stream,
    // so loading needs the same lookups in the same order.
    fLookups->ForEach([&](auto& aLookup) { aLookup.SaveToUndoStream(aStream); });
    fAnchors->SaveToUndoStream(aStream);
}

void TOpenTypeFeatureSet::LoadFromUndoStream(TStream& aStream) {
    // Reads in exactly the order of SaveToUndoStream: glyph classes, then each lookup, then
    // anchors. A change to one method needs the same change in the other.
    fGlyphClasses->LoadFromUndoStream(aStream);
    fLookups->ForEach([&](auto& aLookup) { aLookup.LoadFromUndoStream(aStream); });
    fAnchors->LoadFromUndoStream(aStream);
}

void TOpenTypeFeatureSet::SaveToUndoStreamMasters(TStream& aStream) {
    // Ids are renumbered here and again before loading, so both sides number the objects by the
    // same rule. Glyph classes are not part of this stream.
    UpdateIds();
    fLookups->ForEach([&](auto& aLookup) { aLookup.SaveToUndoStreamMasters(aStream); });
    fAnchors->SaveToUndoStreamMasters(aStream);
}

void TOpenTypeFeatureSet::LoadFromUndoStreamMasters(TStream& aStream) {
    UpdateIds();
    fLookups->ForEach([&](auto& aLookup) { aLookup.LoadFromUndoStreamMasters(aStream); });
    fAnchors->LoadFromUndoStreamMasters(aStream);
}

// ---- Copy and comparison -------------------------------------------------------------------------

// The copy goes through the project form: every object finds its counterparts by index, the way
// the part-by-part assignment does, and the stream form is what EqualContent compares.
void TOpenTypeFeatureSet::AssignInk14(TOpenTypeFeatureSet& aSource) {
    // Assigning a set to itself would clear and rebuild it, replacing its objects for nothing.
    if (&aSource == this) return;
    foundation::TUpdateGuard update(*this);
    foundation::TMemoryStream copy;
    // Saving renumbers the ids of the source, which is why it is not const.
    aSource.SaveToProjectStream(copy);
    copy.SetPosition(0);
    const uint32_t version = Version;
    // The copied body is in the current form. Version keeps this value on success and gets its
    // former one back when the load throws.
    Version = cStreamVersion;
    try {
        LoadFromProjectStreamInk14(copy);
    } catch (...) {
        Version = version;
        throw;
    }
}

bool TOpenTypeFeatureSet::EqualContent(TOpenTypeFeatureSet& aSource) {
    // References are stored as ids, so both sets are renumbered first; stale numbers would make
    // equal sets look different.
    aSource.UpdateIds();
    UpdateIds();
    // The order differs from the project form, with lookups last. That does not affect the answer,
    // since every part must agree, but an earlier difference spares writing the lookups.
    for (auto part : {TProjectPart::AnchorClasses, TProjectPart::Anchors, TProjectPart::GlyphClasses,
                      TProjectPart::Features, TProjectPart::Scripts, TProjectPart::Params,
                      TProjectPart::Variations, TProjectPart::Lookups}) {
        // Fresh streams for each part, so the bytes compared belong to that part alone.
        foundation::TMemoryStream a, b;
        SavePart(aSource, part, a);
        SavePart(*this, part, b);
        if (a.AsBytes() != b.AsBytes()) return false;
    }
    return true;
}

// ---- Masters -------------------------------------------------------------------------------------

void TOpenTypeFeatureSet::ImportMaster(TOpenTypeFeatureSet& aSource, TFontMaster* aFontMaster) {
    fAnchors->ImportMaster(aSource.Anchors(), aFontMaster);
    // Source lookups are paired with lookups of this set by name, not by position. One without a
    // partner of the same name and type is skipped, and no lookup is added.
    for (auto* source : aSource.Lookups()) {
        TAbstractFeatureSetLookup* lookup = fLookups->FindByName(source->Name);
        if (lookup && lookup->GetLookupType() == source->GetLookupType())
            lookup->ImportMaster(source, aFontMaster);
    }
}

void TOpenTypeFeatureSet::Reinterpolate(TFontMaster* aFontMaster) {
    fAnchors->Reinterpolate(aFontMaster);
    fLookups->ForEach([=](auto& aLookup) { aLookup.Reinterpolate(aFontMaster); });
}

void TOpenTypeFeatureSet::ForceDefault(TFontMaster* aMaster) {
    fLookups->ForceDefault(aMaster);
    fAnchors->ForceDefault(aMaster);
}

void TOpenTypeFeatureSet::DeleteMaster(TFontMaster* aFontMaster) {
    fAnchors->DeleteMaster(aFontMaster);
    fLookups->DeleteMaster(aFontMaster);
}

void TOpenTypeFeatureSet::DeleteVarLayers() {
    fAnchors->DeleteVarLayers();
    fLookups->DeleteVarLayers();
    // Variations go too, since their conditions speak about axis ranges; the anchors and lookups
    // themselves stay.
    fFeatureVariations->Clear();
}

// ---- Set-level editing ---------------------------------------------------------------------------

void TOpenTypeFeatureSet::DeleteVariation(TOpenTypeFeatureVariation* aVariation) {
    // A negative result means the variation was not in the list, and then no change is reported.
    if (fFeatureVariations->Remove(aVariation) >= 0) Changed();
}

void TOpenTypeFeatureSet::RemoveAnchorClass(TAnchorClass* aClass) {
    // Touches the lookups alone. DeleteAnchorClass calls it as the first of its steps and deals
    // with the anchors and the class list itself.
    fLookups->RemoveAnchorClass(aClass);
}

void TOpenTypeFeatureSet::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
    fLookups->ReplaceAnchorClass(aOld, aNew);
}

void TOpenTypeFeatureSet::DeleteAnchorClass(TAnchorClass* aClass) {
    // The cursive class belongs to the list for good.
    if (!aClass || aClass == fAnchorClasses->EntryExitClass()) return;
    // Lookups and anchors let go of the class before it leaves its list, so that neither is left
    // pointing at it. The ids are rebuilt last to close the gap in the numbering.
    RemoveAnchorClass(aClass);
    fAnchors->DeleteClassReferences(aClass);
    fAnchorClasses->Remove(aClass);
    fAnchorClasses->RebuildIds();
}

// ---- Glyph-name suffixes -------------------------------------------------------------------------

std::string TOpenTypeFeatureSet::PickPreferredSuffix(const std::string& aA, const std::string& aB) const {
    // A rank below 24 decides, the lower one winning and aA taking a tie. Otherwise ss00 to ss99
    // are tried, then cv01 to cv99, and aA is the fallback.
    const int ra = PreferredSuffixRank(aA), rb = PreferredSuffixRank(aB);
    if (std::min(ra, rb) < 24) return ra <= rb ? aA : aB;
    char tag[8];
    for (int j = 0; j <= 99; ++j) {
        // Two digits are written, so 3 gives ss03. Counting up makes the lower number win: for
        // ss07 and ss02 the loop stops at 2. Because the ss tags are tried first, ss12 also beats
        // cv05.
        std::snprintf(tag, sizeof tag, "ss%.2d", j);
        if (aA == tag) return aA;
        if (aB == tag) return aB;
    }
    for (int k = 1; k <= 99; ++k) {
        std::snprintf(tag, sizeof tag, "cv%.2d", k);
        if (aA == tag) return aA;
        if (aB == tag) return aB;
    }
    return aA;
}

bool TOpenTypeFeatureSet::GetSuggestedGlyphNameInfo(TGlyphNameData* aGlyphNameData) {
    if (!aGlyphNameData) return false;
    // Kept across lookups, so a later lookup competes with the suffix found so far and the last
    // SetSuffix carries the winner over them all.
    std::string suffix;
    bool result = false;
    for (auto* lookup : *fLookups) {
        if (!lookup->GetSuggestedGlyphNameInfo(aGlyphNameData)) continue;
        for (auto* feature : *fFeatures) {
            // The reference counters serve as a test of use: cleared, then raised by this one
            // feature, they show whether it reaches the lookup. Counts held before the call are
            // lost, so they must be rebuilt if needed afterwards.
            fLookups->ClearReferences();
            feature->ReferenceLookups(false);
            if (lookup->RefCount() <= 0) continue;
            std::string tag = feature->Tag.ToString();
            // Tags shorter than four characters are padded, and the padding must not end up in a
            // glyph name.
            while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\0'))
                tag.pop_back();
            while (!tag.empty() && tag.front() == ' ')
                tag.erase(tag.begin());
            if (suffix.empty())
                suffix = tag;
            else if (suffix != tag)
                suffix = PickPreferredSuffix(suffix, tag);
        }
        aGlyphNameData->SetSuffix(suffix);
        result = true;
    }
    // Runs even when no lookup contributed, in which case the result is still false.
    aGlyphNameData->SortByPreferredPrefix();
    return result;
}

} // namespace fontengine
