/*
 * Runs one layout lookup over a segment of glyphs and writes the result back into the glyphs.
 * ApplyLookupFull moves the run index from glyph to glyph and offers each candidate to the
 * lookup's subtables; the Store methods then replace, insert, remove or position glyphs and push
 * the run index past what they consumed. The flag-based searches find the neighbours a rule works
 * with, stepping over glyphs the lookup ignores. A start filter and a cached list of glyph indexes
 * let the walk, or the whole lookup, be skipped where no match can begin. InstallLookupApplication
 * has to run before the hooks registered through SetLookupApplication lead here.
 */
#include "fontengine/shaping/lookupapply.h"

#include "fontengine/layout/model/anchors.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/smarttext.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

using namespace foundation;

namespace {

// Compares by pointer, so two containers with equal names are still different glyphs. The search
// is linear, and aClass must not be null.
bool ClassHolds(const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    const auto& glyphs = aClass->Glyphs();
    return std::find(glyphs.begin(), glyphs.end(), aGlyph) != glyphs.end();
}

// Decides from the type and flags alone for bases and ligatures; only marks consult the two
// classes. Types outside these three, gotUnassigned among them, are kept whatever the flags say.
bool IgnoredByType(TGlyphOpenTypeType aType, const TGlyphContainer* aGlyph, uint16_t aFlags,
                   const TGlyphClass* aAttachClass, const TGlyphClass* aFilterClass) {
    switch (aType) {
    case gotBase:
        return aFlags & IgnoreBaseGlyphs;
    case gotLigature:
        return aFlags & IgnoreLigatures;
    case gotMark:
        if (aFlags & IgnoreMarks) return true;
        // The filtering set wins over the attachment class.
        if (aFilterClass) return !ClassHolds(aFilterClass, aGlyph);
        // Reached only without a filtering set. A mark outside the attachment class is skipped;
        // with neither class given, the mark is kept.
        if (aAttachClass) return !ClassHolds(aAttachClass, aGlyph);
        return false;
    default:
        return false;
    }
}

// A position without a glyph counts as gotUnassigned, so the flags never skip it and the base
// searches that accept unassigned glyphs can stop on it.
TGlyphOpenTypeType TypeUsed(const TGlyphPositioning* aGlyph) {
    return aGlyph->Glyph() ? aGlyph->Glyph()->OTTypeUsed() : gotUnassigned;
}

std::string NameOf(const TGlyphContainer* aGlyph) {
    return aGlyph ? aGlyph->Name() : std::string();
}

// ApplyLookupFrom compares the current feature tag with this one to override the alternate index.
const TOpenTypeFeatureTagRec cRand("rand");

} // namespace

// ---- Walking a lookup -----------------------------------------------------------------------------

bool TScriptSegment::AtBreakPoint() const {
    // Needs a root with break points enabled and a break index that is set, as a negative one
    // means none. With a break index of 5, a last internal index of 4 gives false and 5 gives
    // true.
    return fRoot && fRoot->BreakPointEnabled() && fRoot->BreakPointIndex() >= 0 &&
           fRoot->LastInternalIndex() >= fRoot->BreakPointIndex();
}

// The order matters: the clear comes first so that it cannot wipe the inclusions, and the
// exclusions come last so that they act on the list with the inclusions already in it.
void TScriptSegment::OverrideFeatureSettings(TOpenTypeFeatureTagRecList& aFeatureTags) const {
    if (ClearCurrentFeatureTags) aFeatureTags.Clear();
    aFeatureTags.DoInclude(FeatureTagsInclude);
    aFeatureTags.DoExclude(FeatureTagsExclude);
}

// Without an active range any positive count passes. With a range of 3, counts 1 to 3 pass here,
// while ValidInputCountExact accepts only 3.
bool TScriptSegment::ValidInputCount(int aCount) const {
    return aCount > 0 && (!OperateRangeActive() || OperateRangeLength >= aCount);
}

bool TScriptSegment::ValidInputCountExact(int aCount) const {
    return aCount > 0 && (!OperateRangeActive() || aCount == OperateRangeLength);
}

// ---- Skipping glyphs by lookup flags --------------------------------------------------------------

bool TScriptSegment::IgnoreGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                                 const TGlyphClass* aFilterClass) const {
    // The index has to name an existing glyph, as the position is dereferenced without a test. The
    // searches below keep to that by bounding their loops with Count().
    const TGlyphPositioning* glyph = Get(aIndex);
    return IgnoredByType(TypeUsed(glyph), glyph->Glyph(), aFlags, aAttachClass, aFilterClass);
}

// Starts after aIndex and returns -1 when only ignored glyphs remain. The lower clamp makes a
// negative aIndex start at glyph 0.
int TScriptSegment::GetNextCompGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                                     const TGlyphClass* aFilterClass) const {
    for (int i = std::max(aIndex + 1, 0); i < Count(); ++i)
        if (!IgnoreGlyph(i, aFlags, aAttachClass, aFilterClass)) return i;
    return -1;
}

int TScriptSegment::GetPrevCompGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                                     const TGlyphClass* aFilterClass) const {
    // An aIndex past the end is pulled back: with 4 glyphs and aIndex 9 the search starts at 3.
    // The glyph at aIndex itself is not considered.
    for (int i = std::min(aIndex, Count()) - 1; i >= 0; --i)
        if (!IgnoreGlyph(i, aFlags, aAttachClass, aFilterClass)) return i;
    return -1;
}

// Finds the glyph before aIndex that an attachment of the given kind can hang on, or -1. The kinds
// differ in what ends the search: for a ligature, base, mark sequence asked at index 2, kind 3
// returns 1, whereas kind 6 meets the base first and returns -1 instead of reaching the ligature
// behind it.
int TScriptSegment::GetPrecedingBaseGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                                          const TGlyphClass* aFilterClass, int aLookupType) const {
    if (aIndex <= 0 || aIndex >= Count()) return -1;
    for (int i = aIndex - 1; i >= 0; --i) {
        if (IgnoreGlyph(i, aFlags, aAttachClass, aFilterClass)) continue;
        const TGlyphOpenTypeType type = TypeUsed(Get(i));
        switch (aLookupType) {
        case 3: // mark-to-base
            // An unassigned glyph is accepted as a base, since nothing is known against it. Kept
            // marks are stepped over so that stacked marks still reach their base; another type
            // ends the search.
            if (type == gotUnassigned || type == gotBase || type == gotLigature) return i;
            if (type == gotMark) continue;
            return -1;
        case 4: // mark-to-mark: only the first glyph that is not ignored
            // No stepping over here: if the nearest kept glyph is a base, there is no mark to
            // attach to and the answer is -1, even when marks stand further back.
            return type == gotUnassigned || type == gotMark ? i : -1;
        case 6: // mark-to-ligature
            if (type == gotUnassigned || type == gotLigature) return i;
            if (type == gotMark) continue;
            return -1;
        case 7: // cursive
            // Unlike the mark kinds, an unsuitable glyph never ends this search; it goes on to the
            // start of the segment.
            if (type == gotUnassigned || type == gotBase || type == gotLigature) return i;
            continue;
        default:
            return i;
        }
    }
    return -1;
}

// Looks at aIndex itself first, unlike GetPrecedingBaseGlyph, and accepts only glyphs known to be
// bases or ligatures, so unassigned ones are passed over.
int TScriptSegment::GetBaseGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                                 const TGlyphClass* aFilterClass) const {
    for (int i = std::min(aIndex, Count() - 1); i >= 0; --i) {
        if (IgnoreGlyph(i, aFlags, aAttachClass, aFilterClass)) continue;
        const TGlyphOpenTypeType type = TypeUsed(Get(i));
        if (type == gotBase || type == gotLigature) return i;
    }
    return -1;
}

int TScriptSegment::GetLigatureGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                                     const TGlyphClass* aFilterClass) const {
    for (int i = std::min(aIndex, Count() - 1); i >= 0; --i) {
        if (IgnoreGlyph(i, aFlags, aAttachClass, aFilterClass)) continue;
        const TGlyphOpenTypeType type = TypeUsed(Get(i));
        if (type == gotLigature) return i;
        // A base between the position and an earlier ligature cuts the two apart, so the search
        // gives up. Marks and unassigned glyphs are passed over.
        if (type == gotBase) return -1;
    }
    return -1;
}

// Starts at aIndex itself and returns the nearest glyph the flags keep, whatever its type.
int TScriptSegment::GetMarkGlyph(int aIndex, uint16_t aFlags, const TGlyphClass* aAttachClass,
                                 const TGlyphClass* aFilterClass) const {
    // The stored type: a glyph of automatic type counts as kept.
    for (int i = std::min(aIndex, Count() - 1); i >= 0; --i) {
        const TGlyphPositioning* glyph = Get(i);
        const TGlyphOpenTypeType type = glyph->Glyph() ? glyph->Glyph()->OTType() : gotUnassigned;
        if (!IgnoredByType(type, glyph->Glyph(), aFlags, aAttachClass, aFilterClass)) return i;
    }
    return -1;
}

// ---- Sequence marks -------------------------------------------------------------------------------

bool TGlyphPositioning::IsInSequence() const {
    // A sequence mark is a copy of the segment's epoch number, so once the segment moves to
    // another number the earlier marks lapse without a pass over the glyphs. A glyph outside a
    // segment counts as in sequence.
    return !fScriptSegment || fSequenceEpoch == fScriptSegment->SequenceEpoch();
}

void TScriptSegment::InSequence(int aIndex) {
    Get(aIndex)->fSequenceEpoch = fSequenceEpoch;
}

// Turns a zero-based place within the marked sequence into a glyph index. With marks on glyphs 2,
// 5 and 6, place 1 gives 5 and place 3 gives -1. The counter moves only on marked glyphs, because
// the epoch test short-circuits the rest.
int TScriptSegment::SequenceIndex(int aSequence) const {
    int seen = 0;
    for (int i = 0; i < Count(); ++i)
        if (fGlyphs[size_t(i)]->fSequenceEpoch == fSequenceEpoch && seen++ == aSequence) return i;
    return -1;
}

// ---- Store operations -----------------------------------------------------------------------------

void TScriptSegment::BeginFeature(TOpenTypeFeature* aSource, TOpenTypeFeature* aTarget) {
    // The tag is kept whether or not a trace is attached, as CurrentFeatureTag falls back on it. A
    // null source stores the tag made from signature 0 in place of the previous feature's tag.
    fFeatureTag = aSource ? aSource->Tag : TOpenTypeFeatureTagRec::FromSignature(0);
    if (fDebugData) fDebugData->StoreFeature(aSource, aTarget);
}

// A trace's current feature node stands for the feature (tests and tools set it there directly).
TOpenTypeFeatureTagRec TScriptSegment::CurrentFeatureTag() const {
    return fDebugData ? fDebugData->GetCurrentFeatureTag() : fFeatureTag;
}

// Without a trace the warning is dropped, so callers need no test of their own.
void TScriptSegment::StoreTraceWarning(const std::string& aText) {
    if (fDebugData) fDebugData->StoreWarning(aText);
}

// The run index may stay or grow but never goes back through here, which keeps a forward walk from
// processing the same glyphs again. A smaller value leaves the index as it was and only leaves a
// warning in the trace.
void TScriptSegment::AdvanceRunIndex(int aIndex) {
    if (aIndex < fRunIndex)
        StoreTraceWarning("Illegal run index update!");
    else
        fRunIndex = aIndex;
}

void TScriptSegment::SetLigatureIndex(int aIndex) {
    Get(aIndex)->LigatureIndex = fLigatureIndex;
}

// Gives the marks directly after the glyph its ligature number and the component they belong to;
// the first glyph that does not act as a mark ends the run. Should IndexOf yield -1, i starts at 0
// and the i > 0 test keeps the loop from touching anything.
void TScriptSegment::SetMarkComponentIndexAfter(TGlyphPositioning* aGlyphPositioning, int aComponentIndex) {
    for (int i = IndexOf(aGlyphPositioning) + 1; i > 0 && i < Count(); ++i) {
        TGlyphPositioning* glyph = Get(i);
        if (!glyph->ActsAsMark()) break;
        glyph->LigatureIndex = aGlyphPositioning->LigatureIndex;
        glyph->ComponentIndex = aComponentIndex;
    }
}

namespace {

// The new glyph takes over the old one's trace actions and text element.
void TakeOver(TGlyphPositioning* aNew, const TGlyphPositioning* aOld) {
    // Appends rather than replaces, so a ligature that takes over several components in turn
    // gathers the actions of them all.
    aNew->Actions().insert(aNew->Actions().end(), aOld->Actions().begin(), aOld->Actions().end());
    if (aOld->SmartChar()) aOld->SmartChar()->SetDestination(aNew);
}

} // namespace

void TScriptSegment::StoreSubstitutionSingle(int aIndex, const TObjectEx* aItem, TGlyphContainer* aGlyphInput,
                                             TGlyphContainer* aGlyphOutput) {
    // The number of glyphs stays the same. TakeOver reads the old glyph while writing the new one,
    // so it is handed in to run during the replacement. The returned pointer is the new glyph,
    // which gets the trace action.
    TGlyphPositioning* glyph = ReplaceWithSubGlyph(aIndex, aGlyphOutput, TakeOver);
    if (fDebugData)
        if (auto* action = fDebugData->StoreSubstitution(aItem, aGlyphInput, aGlyphOutput,
                                                         NameOf(aGlyphInput), NameOf(aGlyphOutput), aIndex))
            glyph->Actions().push_back(action);
    AdvanceRunIndex(aIndex);
}

// Resolves classes to glyphs, then hands over to the overload below. With aIndexInput 2 and output
// classes of 5, 1 and 0 glyphs, the outputs are the third glyph of the first class and the only
// glyph of the second; the empty class adds nothing. The input falls back to the glyph at aIndex
// when the class has no such entry, and serves only the trace and warnings.
void TScriptSegment::StoreSubstitutionMultiple(int aIndex, const TObjectEx* aItem,
                                               const TGlyphClassReferenceList& aInput,
                                               const TGlyphClassReferenceList& aOutput, int aIndexInput) {
    TGlyphContainer* input = Get(aIndex)->Glyph();
    if (aInput.Count() > 0) {
        const auto& glyphs = aInput[0]->Glyphs();
        if (aIndexInput >= 0 && aIndexInput < int(glyphs.size())) input = glyphs[size_t(aIndexInput)];
    }
    std::vector<TGlyphContainer*> outputs;
    for (TGlyphClass* cls : aOutput) {
        const auto& glyphs = cls->Glyphs();
        if (glyphs.empty()) continue;
        outputs.push_back(aIndexInput >= 0 && aIndexInput < int(glyphs.size()) ? glyphs[size_t(aIndexInput)]
                                                                               : glyphs.front());
    }
    StoreSubstitutionMultiple(aIndex, aItem, input, outputs);
}

void TScriptSegment::StoreSubstitutionMultiple(int aIndex, const TObjectEx* aItem,
                                               TGlyphContainer* aGlyphInput,
                                               const std::vector<TGlyphContainer*>& aGlyphsOutput) {
    // One glyph goes and the outputs come: 10 glyphs with 3 outputs make 12. The sum is done in 64
    // bits so that it cannot overflow. The check stands before the first edit, so a refused
    // substitution leaves glyphs and run index untouched.
    if (int64_t(Count()) - 1 + int64_t(aGlyphsOutput.size()) > MaxGlyphs) {
        StoreTraceWarning(
            SafeFormat("Substitution (index %d - %s) would grow the text past %d glyphs; not applied",
                       {aIndex, NameOf(aGlyphInput), MaxGlyphs}));
        return;
    }
    TGlyphPositioning* old = Get(aIndex);
    std::vector<TGlyphPositioning*> inserted;
    // Each output goes in at the same place, directly after the old glyph, so they are inserted
    // last to first: C, B, A end up as A, B, C. TakeOver runs for output 0 last, which makes it
    // the text element's final destination. The old glyph must stay until the loop ends, as it is
    // the source for each insertion.
    for (int k = int(aGlyphsOutput.size()) - 1; k >= 0; --k) {
        TGlyphPositioning* glyph = InsertSubGlyph(aIndex + 1, aGlyphsOutput[size_t(k)], old);
        TakeOver(glyph, old);
        inserted.push_back(glyph);
    }
    DeleteGlyph(aIndex);
    const int count = int(aGlyphsOutput.size());
    if (count > 0) {
        if (fDebugData) {
            std::string output;
            for (TGlyphContainer* glyph : aGlyphsOutput)
                output += NameOf(glyph) + " ";
            // The outputs share one action, with their names joined into one text and no single
            // output glyph passed.
            if (auto* action = fDebugData->StoreSubstitution(aItem, aGlyphInput, nullptr, NameOf(aGlyphInput),
                                                             output, aIndex))
                for (TGlyphPositioning* glyph : inserted)
                    glyph->Actions().push_back(action);
        }
    } else {
        StoreTraceWarning(
            SafeFormat("Substitution (index %d - %s) is used as delete which is strongly discouraged",
                       {aIndex, NameOf(aGlyphInput)}));
    }
    // Leaves the run index on the last output, so the lookup is not applied to its own results:
    // three outputs at index 4 move it to 6.
    AdvanceRunIndex(aIndex + count - 1);
}

// Works in three steps: number the glyphs that follow the components, put the ligature in and take
// the components out, then record the action. The numbering has to come first, since it depends on
// where the components stand. A mark ligature skips it and starts no new ligature number, so the
// numbers that tie marks to an earlier ligature survive.
void TScriptSegment::StoreSubstitutionLigature(int aIndex, const TObjectEx* aItem,
                                               const TGlyphPositioningList& aComponents, bool aIsMarkLigature,
                                               TGlyphContainer* aGlyphOutput) {
    if (!aIsMarkLigature) {
        IncLigatureIndex();
        // Each component numbers the glyphs after it up to the next ligature, a later component
        // over an earlier one's numbers.
        std::vector<int> positions;
        int near = aIndex;
        // True only if the components were all found and stand in strictly rising positions, which
        // the single walk relies on. The position found last serves as the starting hint for the
        // next search.
        bool ascending = true;
        for (const TGlyphPositioning* component : aComponents) {
            const int at = IndexOfNear(component, near);
            ascending = ascending && at >= 0 && (positions.empty() || at > positions.back());
            positions.push_back(at);
            if (at >= 0) near = at;
        }
        auto isLigature = [&](int aAt) {
            const TGlyphContainer* glyph = fGlyphs[size_t(aAt)]->Glyph();
            return glyph && glyph->OTTypeUsed() == gotLigature;
        };
        // With components at 2, 4 and 5 among 9 glyphs and no ligature in between, glyphs 3 and 4
        // get component 0, glyph 5 gets 1, and 6 to 8 get 2.
        if (ascending && !positions.empty()) {
            // One walk gives what the walks one after another give: at each component the next
            // walk starts again, and a ligature glyph stops the current one.
            const auto number = [&](int aAt, size_t aComponent) {
                TGlyphPositioning* glyph = fGlyphs[size_t(aAt)].get();
                glyph->LigatureIndex = fLigatureIndex;
                glyph->ComponentIndex = int(aComponent);
            };
            size_t k = 0;
            bool walking = true;
            int i = positions.front() + 1;
            for (; i < Count() && k + 1 < positions.size(); ++i) {
                // A ligature only pauses the numbering; the loop itself must go on to find the
                // next component, where numbering resumes.
                if (walking && isLigature(i)) walking = false;
                if (walking) number(i, k);
                // Tested after numbering, so a component glyph still gets its predecessor's
                // number, just as the separate walks would give it.
                if (i == positions[k + 1]) {
                    ++k;
                    walking = true;
                }
            }
            // Past the last component the walk runs on to the next ligature, in one plain loop.
            for (; i < Count() && !isLigature(i); ++i)
                number(i, k);
        } else {
            // The plain form for missing or unordered components. With components at 5 and then 3,
            // the first walk writes 0 from glyph 6 on and the second writes 1 from glyph 4 on,
            // replacing those. A component that was not found numbers nothing but keeps its place
            // in the count.
            for (size_t k = 0; k < aComponents.size(); ++k) {
                if (positions[k] < 0) continue;
                for (int i = positions[k] + 1; i < Count() && !isLigature(i); ++i) {
                    fGlyphs[size_t(i)]->LigatureIndex = fLigatureIndex;
                    fGlyphs[size_t(i)]->ComponentIndex = int(k);
                }
            }
        }
    }
    // The names are collected now because the component glyphs are removed below.
    std::string input;
    if (fDebugData)
        for (const TGlyphPositioning* component : aComponents)
            input += component->GlyphName() + " ";
    TGlyphPositioning* first = Get(aIndex);
    const auto isComponent = [&](const TGlyphPositioning* aGlyph) {
        return std::find(aComponents.begin(), aComponents.end(), aGlyph) != aComponents.end();
    };
    // Bounds of the components that are found; low stays at Count() and high at -1 if there are
    // none. The search hint assumes neighbouring components, the k-th near aIndex + k.
    int low = Count(), high = -1;
    for (size_t k = 0; k < aComponents.size(); ++k)
        if (const int at = IndexOfNear(aComponents[k], aIndex + int(k)); at >= 0) {
            low = std::min(low, at);
            high = std::max(high, at);
        }
    TGlyphPositioning* ligature = nullptr;
    if (low == aIndex) {
        // The ligature takes the place of its first component and the other components go, in
        // one move of the glyphs after them: as inserting it after the first component and then
        // removing them all.
        TGlyphPositioningPtr made = MakeSubGlyph(aGlyphOutput, first);
        // The raw pointer stays usable after made is moved into the list, since only ownership
        // changes hands and the glyph itself stays where it is.
        ligature = made.get();
        // Has to run before the loop below resets the components, whose actions and text elements
        // are read here.
        for (const TGlyphPositioning* component : aComponents)
            TakeOver(ligature, component);
        if (!aIsMarkLigature) ligature->LigatureIndex = fLigatureIndex;
        // The list is changed directly here, so the edit is announced by hand. StartIndexesHold
        // compares an edit count; its size test alone would miss a ligature made from a single
        // component.
        GlyphsEdited();
        // Compacts in place, with to as the next slot to fill. Take components at 2 and 4 with a
        // mark at 3: slot 2 is emptied, the ligature goes into it, the mark stays at 3, glyph 4 is
        // dropped and one slot is erased. The ligature is placed only at aIndex + 1, after the
        // first component has been tested and released.
        int to = aIndex;
        for (int i = aIndex; i <= high; ++i) {
            if (i == aIndex + 1) fGlyphs[size_t(to++)] = std::move(made);
            if (isComponent(fGlyphs[size_t(i)].get()))
                fGlyphs[size_t(i)].reset();
            else
                fGlyphs[size_t(to++)] = std::move(fGlyphs[size_t(i)]);
        }
        // With a single component the loop ends before aIndex + 1, so the ligature is still in
        // hand and goes into the freed slot here.
        if (made) fGlyphs[size_t(to++)] = std::move(made);
        fGlyphs.erase(fGlyphs.begin() + to, fGlyphs.begin() + high + 1);
        // Marks the removal as done, so the general removal further down is skipped.
        high = -1;
    } else {
        // The glyph at aIndex is not the lowest component, so the ligature goes in after it and
        // the bounds are measured again, as the insertion shifted the glyphs behind it.
        ligature = InsertSubGlyph(aIndex + 1, aGlyphOutput, first);
        for (const TGlyphPositioning* component : aComponents)
            TakeOver(ligature, component);
        if (!aIsMarkLigature) ligature->LigatureIndex = fLigatureIndex;
        low = Count();
        high = -1;
        for (size_t k = 0; k < aComponents.size(); ++k)
            if (const int at = IndexOfNear(aComponents[k], aIndex + int(k)); at >= 0) {
                low = std::min(low, at);
                high = std::max(high, at);
            }
    }
    // Otherwise the components go in one move of the glyphs after them.
    if (high >= 0) {
        GlyphsEdited();
        const auto last = fGlyphs.begin() + high + 1;
        // Only the stretch from low to high is compacted. Glyphs in between that are no components
        // keep their order, and the new ligature stays because it is not in aComponents.
        const auto kept = std::remove_if(fGlyphs.begin() + low, last, [&](const auto& aGlyph) {
            return std::find(aComponents.begin(), aComponents.end(), aGlyph.get()) != aComponents.end();
        });
        fGlyphs.erase(kept, last);
    }
    if (fDebugData)
        if (auto* action = fDebugData->StoreSubstitution(aItem, nullptr, aGlyphOutput, input,
                                                         NameOf(aGlyphOutput), aIndex))
            ligature->Actions().push_back(action);
    AdvanceRunIndex(aIndex);
}

// Shortens the trace text when the value is nothing but kerning. Left to right that means only
// XAdvance is set; right to left the placement must equal the advance. An advance and placement of
// -40 thus read "kern value (-40)" right to left, but are written out in full left to right.
std::string TScriptSegment::ValueText(const TPositioningValue& aValue) const {
    const bool pureKerning =
        LTR() ? !aValue.YAdvance && !aValue.XPlacement && !aValue.YPlacement
              : !aValue.YAdvance && !aValue.YPlacement && aValue.XPlacement == aValue.XAdvance;
    if (pureKerning) return SafeFormat("kern value (%d)", {aValue.XAdvance});
    return aValue.ToInfoString();
}

void TScriptSegment::StoreSingle(int aIndex, const TObjectEx* aItem, TGlyphContainer* aGlyph,
                                 const TPositioningValue& aValue) {
    TGlyphPositioning* glyph = Get(aIndex);
    // The value is stored even when empty; emptiness only changes the trace text.
    glyph->SetLayoutPosValue(aValue);
    if (fDebugData)
        if (auto* action = fDebugData->StoreSingle(aItem, aGlyph,
                                                   aValue.Empty() ? "no change" : ValueText(aValue), aIndex))
            glyph->Actions().push_back(action);
    AdvanceRunIndex(aIndex);
}

void TScriptSegment::StorePair(int aIndex, int aNextIndex, const TObjectEx* aItem,
                               TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                               const TPositioningValue& aValueFirst, const TPositioningValue& aValueSecond,
                               bool aValueFormat2IsAvailable) {
    TGlyphPositioning* first = Get(aIndex);
    TGlyphPositioning* second = Get(aNextIndex);
    first->SetLayoutPosValue(aValueFirst);
    second->SetLayoutPosValue(aValueSecond);
    // The second glyph keeps a pointer to the one it was adjusted against.
    second->PlacementGlyphAdjkPos = first;
    if (fDebugData) {
        std::string text;
        if (aValueFirst.Empty() && aValueSecond.Empty())
            text = "no change";
        else if (aValueSecond.Empty())
            text = ValueText(aValueFirst);
        else
            text = aValueFirst.ToInfoString() + " " + aValueSecond.ToInfoString();
        if (auto* action =
                fDebugData->StorePair(aItem, aGlyphFirst, aGlyphSecond, text, aIndex, aNextIndex)) {
            first->Actions().push_back(action);
            second->Actions().push_back(action);
        }
    }
    // When the second value is available the second glyph is used up: for a pair at 3 and 4 the
    // run index goes to 4. Otherwise it stays at 3, and glyph 4 can still be the first of the next
    // pair.
    AdvanceRunIndex(aValueFormat2IsAvailable ? aNextIndex : aIndex);
}

// Attaches the second glyph to the first by their anchors, for marks and for cursive joins alike.
// If either anchor is invalid no position changes, yet the trace action, with the text "(NULL)",
// and the run index update still happen.
void TScriptSegment::StoreMark(int aIndex, int aNextIndex, const void* aBase, const void* aMark,
                               TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                               int aComponentIndex, const TOTGPOSAnchor* aAnchorFirst,
                               const TOTGPOSAnchor* aAnchorSecond, bool aIsCursive,
                               bool aVerticalAdjustFirst) {
    TGlyphPositioning* first = Get(aIndex);
    TGlyphPositioning* second = Get(aNextIndex);
    std::string text = "(NULL)";
    if (TOTGPOSAnchor::IsValid(aAnchorFirst) && TOTGPOSAnchor::IsValid(aAnchorSecond)) {
        const TPoint offset = aAnchorFirst->Diff(*aAnchorSecond);
        // Saved because the cursive branch puts the value placement back after SetLayoutPosMark
        // and builds the join on it.
        const int16_t placement = second->XPlacementVal;
        second->SetLayoutPosMark(first, offset, aIsCursive, aVerticalAdjustFirst);
        if (aIsCursive) {
            // Along the line the join is made with advances: the first glyph's advance ends at
            // its exit and the second starts at its entry. Only the cross-line offset hangs on the
            // chain.
            second->XPlacementMrk = 0;
            second->XPlacementVal = placement;
            const int exitX = aAnchorFirst->XCoord(), entryX = aAnchorSecond->XCoord();
            if (LTR()) {
                // XAdvance is a correction to the glyph's own width. With an exit at 500, a width
                // of 520 and no placement it becomes -20, so the advance ends at the exit. The
                // second glyph with its entry at 30 then gets -30 on both advance and placement:
                // its entry lands on that point and its far edge keeps its distance.
                first->XAdvance = int16_t(exitX + first->XPlacementVal - first->AdvanceWidth());
                const int d = entryX + second->XPlacementVal;
                second->XAdvance = int16_t(second->XAdvance - d);
                second->XPlacementVal = int16_t(second->XPlacementVal - d);
            } else {
                // Mirrored for right to left: the first glyph is shifted by its exit, and the
                // second glyph's advance is cut to end at its entry. An exit at 40 takes 40 off
                // the first glyph's advance and placement; an entry at 480 on a width of 500 gives
                // the second an advance of -20.
                const int d = exitX + first->XPlacementVal;
                first->XAdvance = int16_t(first->XAdvance - d);
                first->XPlacementVal = int16_t(first->XPlacementVal - d);
                second->XAdvance = int16_t(entryX + second->XPlacementVal - second->AdvanceWidth());
            }
        }
        if (fDebugData) text = SafeFormat("(%d, %d)", {offset.X, offset.Y});
    }
    if (fDebugData)
        if (auto* action = fDebugData->StoreMark(nullptr, aBase, aMark, aGlyphFirst, aGlyphSecond,
                                                 aComponentIndex, text, aIndex, aNextIndex)) {
            first->Actions().push_back(action);
            second->Actions().push_back(action);
        }
    AdvanceRunIndex(aNextIndex);
}

// ---- The layout model's walk ----------------------------------------------------------------------

namespace {

// The budget holds for every step of a walk and every nested application of a contextual rule,
// so one lookup cannot hold the line up however its rules feed on themselves.
void CheckTime(const TScriptSegment& aSegment) {
    // The exception leaves the walk at once, and nothing here takes back the edits already made to
    // the segment.
    if (aSegment.OutOfTime()) throw EShapingEngineException("Shaping engine out of time");
}

} // namespace

namespace {

// The subtables from aFirst on; those before it cannot start a match at the glyph.
bool ApplyLookupFrom(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment, int aIndex,
                     int aAlternateIndex, int aFirst) {
    CheckTime(aSegment);
    // The lookup's flags hold for the glyph it starts on as for the glyphs it matches after it.
    if (aSegment.ValidIndex(aIndex) &&
        aSegment.IgnoreGlyph(aIndex, aLookup.Flags(), aLookup.AttachClass(), aLookup.FilterClass()))
        return false;
    TOTLFDebugData* trace = aSegment.DebugData();
    // Under this feature the caller's alternate index is dropped and the subtables receive -1.
    if (aSegment.CurrentFeatureTag() == cRand) aAlternateIndex = -1;
    auto& subTables = aLookup.SubTables();
    for (int i = aFirst; i < subTables.Count(); ++i) {
        TAbstractFeatureSetLookupSub* sub = subTables[i];
        // Recorded before the subtable runs, so that it is in the trace ahead of whatever the
        // subtable stores.
        if (trace) trace->StoreLookupSub(sub);
        // The first subtable that applies ends the lookup at this glyph, so the order of the
        // subtables decides between competing rules.
        if (sub->ApplyToRun(&aSegment, aIndex, aAlternateIndex)) return true;
    }
    return false;
}

} // namespace

bool ApplyLookupAt(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment, int aIndex,
                   int aAlternateIndex) {
    // No start filter is consulted on this path, so the subtables are tried from the first one.
    return ApplyLookupFrom(aLookup, aSegment, aIndex, aAlternateIndex, 0);
}

namespace {

// The first subtable of the lookup that may start a match at the glyph, -1 for none; a glyph
// without an index of its own, or one that moved the generation on, is tried from the first.
int FirstStart(const TLookupStartFilter& aFilter, TOpenTypeFeatureSet& aSet, const TGlyphContainer* aGlyph) {
    if (!aGlyph) return 0;
    // This call can itself move the generation on, so it must come before the comparison with the
    // filter's generation. On a mismatch the answer is 0, which costs time but misses no match.
    const int index = aSet.IndexedGlyphIndex(aGlyph);
    if (index < 0 || aFilter.Generation != aSet.IndexGeneration()) return 0;
    return aFilter.Holds(index) ? aFilter.FirstSubTableOf(index) : -1;
}

// Without a root the pass is 0, which StartIndexesHold and StartIndexes take to mean that nothing
// may be cached.
uint64_t ShapingPass(const TScriptSegment& aSegment) {
    return aSegment.Root() ? aSegment.Root()->ShapingPass() : 0;
}

} // namespace

// The cached indexes count only for the same set, shaping pass, edit count and index generation. A
// change in any of these could leave an index that belongs to another glyph.
bool TScriptSegment::StartIndexesHold(const TOpenTypeFeatureSet& aSet) const {
    const TStartIndexes& starts = fStartIndexes;
    return starts.Set == &aSet && starts.Pass && starts.Pass == ShapingPass(*this) &&
           starts.Edits == fGlyphsEdits && starts.Generation == aSet.IndexGeneration() &&
           starts.Index.size() == fGlyphs.size();
}

// Returns the segment's one cache, filling it if it no longer holds, so asking for another set
// overwrites what an earlier pointer shows. The result is null without a shaping pass, or if the
// generation still moves during the third attempt; callers then go without it.
const TScriptSegment::TStartIndexes* TScriptSegment::StartIndexes(TOpenTypeFeatureSet& aSet) {
    if (StartIndexesHold(aSet)) return &fStartIndexes;
    const uint64_t pass = ShapingPass(*this);
    if (!pass) return nullptr;
    TStartIndexes& starts = fStartIndexes;
    // Cleared before filling, so that a fill given up halfway cannot pass StartIndexesHold.
    starts.Set = nullptr;
    // A glyph found at another index moves the generation on, and the indexes read before it
    // are read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint64_t generation = aSet.IndexGeneration();
        starts.Index.resize(fGlyphs.size());
        starts.Mask = 0;
        starts.Unplaced = false;
        for (size_t i = 0; i < fGlyphs.size(); ++i) {
            const TGlyphContainer* glyph = fGlyphs[i]->Glyph();
            const int index = glyph ? aSet.IndexedGlyphIndex(glyph) : -1;
            starts.Index[i] = index;
            // Folds the indexes into 64 bits: 6 and 70 both set bit 6. A shared bit therefore
            // means only that a start is possible, and the exact test is left to NextStart. Glyphs
            // without an index have no bit, hence the separate Unplaced flag.
            if (index < 0)
                starts.Unplaced = true;
            else
                starts.Mask |= uint64_t(1) << (index & 63);
        }
        if (aSet.IndexGeneration() != generation) continue;
        starts.Set = &aSet;
        starts.Generation = generation;
        starts.Edits = fGlyphsEdits;
        starts.Pass = pass;
        return &starts;
    }
    return nullptr;
}

namespace {

// The next glyph from aAt on, in the walk's direction, that may start a match: its first
// subtable is put in aFirst; Count() (or -1 running in reverse) when none can. One pass over the
// indexes read before, as the glyphs that cannot start cost the walk nothing else.
int NextStart(const TLookupStartFilter& aFilter, const TScriptSegment::TStartIndexes& aStarts, int aAt,
              int aCount, bool aReverse, int& aFirst) {
    const int* index = aStarts.Index.data();
    const uint64_t* bits = aFilter.Bits.data();
    const size_t size = aFilter.Size;
    const int low = aFilter.First;
    // A glyph without an index of its own may start anywhere; one outside the filter's range
    // cannot start.
    const auto starts = [&](int aGlyph) {
        // An index below low turns into a huge unsigned number, so the one comparison with size
        // rejects both sides of the range. With low 100 and size 200, glyph 170 gives 70, which is
        // bit 6 of word 1, while glyph 90 is out of range.
        const size_t at = size_t(aGlyph - low);
        return aGlyph < 0 || (at < size && (bits[at >> 6] >> (at & 63)) & 1);
    };
    int i = aAt;
    if (i >= 0 && i < aCount) {
        if (aReverse)
            while (i >= 0 && !starts(index[i]))
                --i;
        else
            while (i < aCount && !starts(index[i]))
                ++i;
    }
    if (i < 0 || i >= aCount) return aReverse ? -1 : aCount;
    // aFirst is written only when a start is found. A glyph without an index is tried from
    // subtable 0, since the filter knows nothing about it.
    aFirst = index[i] < 0 ? 0 : aFilter.FirstSubTableOf(index[i]);
    return i;
}

} // namespace

// Walks the whole segment in the lookup's own direction. Three levels of help are possible: cached
// indexes that jump to the next start, a filter asked glyph by glyph, or, with neither, a full
// trial at each glyph.
void ApplyLookupFull(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment, int aAlternateIndex) {
    CheckTime(aSegment);
    const TOpenTypeFeatureTagRec tag = aSegment.CurrentFeatureTag();
    const bool reverse = aLookup.RunsReverse();
    // The direction is set before the reset, so that the run index is reset with the direction
    // already known.
    aSegment.SetRunMode(reverse);
    aSegment.ResetRunIndex();
    // The trace lists every subtable tried, so a traced shaping tries them all.
    TOpenTypeFeatureSet* set = aLookup.FeatureSet();
    const TLookupStartFilter* filter =
        set && !aSegment.DebugData() ? aLookup.StartFilter(ShapingPass(aSegment)) : nullptr;
    // The walk goes from one glyph that can start a match to the next: those between would change
    // nothing, and when there is none the lookup is done.
    const TScriptSegment::TStartIndexes* starts = filter ? aSegment.StartIndexes(*set) : nullptr;
    // Reading the indexes may have moved the generation past the filter's, and then the two number
    // glyphs differently. The walk falls back on FirstStart, which makes the same check for each
    // glyph.
    if (starts && filter->Generation != starts->Generation) starts = nullptr;
    // No glyph's index meets the filter's: none can start.
    if (starts && !starts->Unplaced && !(starts->Mask & filter->Mask)) aSegment.SetRunIndex(reverse ? -1 : aSegment.Count());
    while (aSegment.Running()) {
        int at = aSegment.RunIndex();
        int first = 0;
        // Asked again at each step, because a match may have edited the glyphs. Once the indexes
        // are stale they are not read again during this walk; the remaining glyphs go through
        // FirstStart.
        if (starts && aSegment.StartIndexesHold(*set)) {
            at = NextStart(*filter, *starts, at, aSegment.Count(), reverse, first);
            aSegment.SetRunIndex(at);
            // The index may now lie outside the segment, so the loop has to end before at is used
            // as a glyph position.
            if (!aSegment.Running()) break;
        } else if (filter) {
            first = FirstStart(*filter, *set, aSegment[at]->Glyph());
        }
        CheckTime(aSegment);
        // A first of -1 means that no subtable can start here, and the glyph is passed over.
        if (first >= 0 && aSegment.DoProcess(tag, at)) {
            if (filter)
                ApplyLookupFrom(aLookup, aSegment, at, aAlternateIndex, first);
            else
                aLookup.ApplyToRun1255(&aSegment, at, aAlternateIndex);
        }
        // Steps on from wherever the match left the run index, so glyphs consumed by a rule are
        // not walked again.
        aSegment.NextRunIndex();
    }
    aSegment.SetRunMode(false);
    // A lookup of either direction may move a chain's root: one that joins glyphs that an earlier
    // right-to-left lookup joined gives the chain back to its first glyph.
    if (aLookup.GetLookupType() == 7) aSegment.AlignCursive();
}

// Returns true when the lookup is finished without a walk, and false when it still has to be
// applied in full. False is also the answer whenever the filter or the indexes are unavailable or
// disagree on the generation, so doubt leads to the full walk.
bool SkipLookupWithoutStart(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment) {
    // A trace lists every lookup's walk; a cursive lookup aligns its chains after any walk.
    if (aSegment.DebugData() || aLookup.GetLookupType() == 7) return false;
    TOpenTypeFeatureSet* set = aLookup.FeatureSet();
    if (!set) return false;
    const TLookupStartFilter* filter = aLookup.StartFilter(ShapingPass(aSegment));
    if (!filter) return false;
    const TScriptSegment::TStartIndexes* starts = aSegment.StartIndexes(*set);
    if (!starts || starts->Generation != filter->Generation) return false;
    const bool reverse = aLookup.RunsReverse();
    const int count = aSegment.Count();
    // The mask test is the cheap one; only if bits overlap, or some glyph has no index, does the
    // exact search look for a start from the end where the walk would begin.
    if (starts->Unplaced || (starts->Mask & filter->Mask)) {
        int first = 0;
        if (NextStart(*filter, *starts, reverse ? count - 1 : 0, count, reverse, first) != (reverse ? -1 : count))
            return false;
    }
    // Where the walk would have left the segment.
    CheckTime(aSegment);
    aSegment.SetRunIndex(reverse ? -1 : count);
    aSegment.SetRunMode(false);
    return true;
}

// Registers the functions above as the hooks for applying a lookup. The static initialiser runs
// once even under concurrent calls, so calling this repeatedly does no further work.
void InstallLookupApplication() {
    static const bool installed = [] {
        TLookupApplication application;
        application.ApplyAt = [](TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment, int aIndex,
                                 int aAlternateIndex) {
            return ApplyLookupAt(aLookup, aSegment, aIndex, aAlternateIndex);
        };
        application.ApplyFull = [](TAbstractFeatureSetLookup& aLookup, TScriptSegment& aSegment,
                                   int aAlternateIndex) {
            ApplyLookupFull(aLookup, aSegment, aAlternateIndex);
        };
        SetLookupApplication(application);
        return true;
    }();
    (void)installed;
}

} // namespace fontengine
