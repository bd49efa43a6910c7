/*
 * Matches contextual layout rules against a run of glyphs and applies what they ask for. A rule
 * names glyph classes before, at and after a position, and has records that run other lookups at
 * places inside the matched input. A subtable tries its rules in order until one matches; the
 * nested lookups may be contextual themselves and come back here, so counters on the segment bound
 * the recursion. Records read from a font or stream hold lookup indices and need
 * ResolveLookupReferences before they can apply. An index of rules by first glyph shortens the
 * untraced walk and is dropped when the rules are edited.
 */
#include "fontengine/shaping/basecontext.h"

#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/gpos.h"
#include "foundation/strings.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace fontengine {

using foundation::SafeFormat;

namespace {

// Counts a nesting level of the segment's contextual rules; restored on every way out.
struct TDepthScope {
    explicit TDepthScope(TScriptSegment& aSegment) : fSegment(aSegment) { ++fSegment.Depth; }
    ~TDepthScope() { --fSegment.Depth; }
    TScriptSegment& fSegment;
};

// Every nested rule match of a segment's shaping counts, beyond 16 a glyph; a crafted table whose
// rules apply themselves through several records would otherwise branch without bound below the
// depth limit.
constexpr int cMaxNestedMatches = 1000;

} // namespace

// ---- Lookup records ------------------------------------------------------------------------------

bool TContextSubstTable::ApplyToRun(TScriptSegment* aScriptSegment, int /*aIndex*/, int aOperateRange,
                                    int aAlternateIndex) {
    TScriptSegment& segment = *aScriptSegment;
    if (segment.AtBreakPoint() || !Table) return false;
    TOTLFDebugData* trace = segment.DebugData();
    // The nested lookup gets a narrower range. TRestore puts the old value back however the call
    // ends, by exception too, so the next record and the caller find their own range again.
    const int saved = segment.OperateRangeLength;
    struct TRestore {
        TScriptSegment& s;
        int v;
        ~TRestore() { s.OperateRangeLength = v; }
    } restore{segment, saved};
    // The range left runs from the record's position to the end of the input. With three input
    // glyphs, Sequence 1 leaves a range of 2, while Sequence 3 leaves 0 and the record is refused
    // below.
    const int range = aOperateRange - Sequence;
    // A position at or beyond the end of the matched input would leave the nested lookup without
    // a range limit at all, so it counts as out of bounds.
    const int at = range > 0 ? segment.SequenceIndex(Sequence) : -1;
    if (at < 0) {
        if (trace) {
            trace->StoreLookupDone();
            trace->StoreError(
                SafeFormat("%s - Sequence index out of bounds %d", {Table->DisplayName(), Sequence}));
        }
        return false;
    }
    segment.OperateRangeLength = range;
    if (trace) trace->StoreLookup(Table, Sequence);
    return Table->ApplyToRun1255(aScriptSegment, at, aAlternateIndex);
}

void TContextSubstTable::ReferenceLookups(bool aIncludeRev) {
    if (!Table) return;
    Table->Reference();
    // The reference is counted before the test, and this ends a circle of lookups that name each
    // other: once a lookup's count reaches cMaxContextDepth its own records are no longer
    // followed.
    if (Table->RefCount() < cMaxContextDepth) Table->ReferenceLookups(aIncludeRev);
}

void TContextSubstTable::LoadFromProjectStreamInk13(TStream& aStream) {
    // The stream holds an index and no pointer, so the record comes back unresolved and applies
    // nothing until ResolveLookupReferences has found its lookup.
    Table = nullptr;
    Index = aStream.ReadValue<int32_t>();
    Sequence = aStream.ReadValue<int32_t>();
}

void TContextSubstTable::SaveToProjectStreamInk14(TStream& aStream) {
    // An unresolved record keeps its index, so the record list stays whole.
    Assert(Table != nullptr, "fTable is not assigned, did you forget to resolve references?");
    // The id written here is read back as an index into the lookup list, so ids have to agree with
    // list positions when the record is saved.
    aStream.WriteValue<int32_t>(Table ? Table->Id234() : Index);
    aStream.WriteValue<int32_t>(Sequence);
}

// Copies as a save followed by a load would: the target gets the source lookup's id as its index
// and no pointer, so it has to be resolved against its own feature set before use.
void TContextSubstTable::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetObject::AssignInk14(aSource);
    const auto& source = static_cast<const TContextSubstTable&>(aSource);
    Table = nullptr;
    Index = source.Table ? source.Table->Id234() : source.Index;
    Sequence = source.Sequence;
}

// Shares the lookup pointer with the source, so unlike a copy made by AssignInk14 a resolved
// record can be applied at once.
void TContextSubstTable::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TContextSubstTable&>(aObject);
    Table = source.Table;
    Index = source.Index;
    Sequence = source.Sequence;
}

TContextSubstTable* TContextSubstTableList::Add(TAbstractFeatureSetLookup* aTable, int aSequence) {
    auto* record = new TContextSubstTable(fFeatureSet);
    record->Table = aTable;
    record->Sequence = aSequence;
    TFeatureSetObjectList::Add(record);
    return record;
}

TContextSubstTable* TContextSubstTableList::AddUnresolved(int aIndex, int aSequence) {
    auto* record = Add(nullptr, aSequence);
    record->Index = aIndex;
    return record;
}

void TContextSubstTableList::Assign(const TContextSubstTableList& aSource) {
    // The list is cleared before the source is walked, so the source must be a different list. The
    // same holds for AssignInk14 below.
    Clear();
    for (auto* source : aSource) {
        auto* record = new TContextSubstTable(fFeatureSet);
        record->Assign(source);
        TFeatureSetObjectList::Add(record);
    }
}

void TContextSubstTableList::AssignInk14(const TContextSubstTableList& aSource) {
    Clear();
    for (auto* source : aSource) {
        auto* record = new TContextSubstTable(fFeatureSet);
        record->AssignInk14(*source);
        TFeatureSetObjectList::Add(record);
    }
}

void TContextSubstTableList::ReferenceLookups(bool aIncludeRev) {
    for (auto* record : fItems)
        record->ReferenceLookups(aIncludeRev);
}

void TContextSubstTableList::RemoveByTable(const TAbstractFeatureSetLookup* aTable) {
    // Goes from the back and stops after one deletion, so of several records with this lookup the
    // last one goes and the others stay.
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Table == aTable) {
            Delete(i);
            return;
        }
}

void TContextSubstTableList::ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) {
    for (auto* record : fItems)
        if (record->Table == aOld) record->Table = aNew;
}

void TContextSubstTableList::ResolveLookupReferences(const TLookupList* aLookupList) {
    // Indices count in the list handed in, where an entry may be null, or without one in the
    // feature set's own lookups.
    const TFeatureSetLookupList* own = aLookupList ? nullptr : &fFeatureSet->Lookups();
    const int count = aLookupList ? int(aLookupList->size()) : own->Count();
    // Backwards, since records whose index leads nowhere are deleted on the way. Records that have
    // a lookup already are passed over, so a second call leaves them as they are.
    for (int i = Count() - 1; i >= 0; --i) {
        TContextSubstTable* record = fItems[size_t(i)];
        if (record->Table) continue;
        if (record->Index < 0 || record->Index >= count) {
            OTLFLog("ChainingContext Lookup Index out of bounds");
            Delete(i);
            continue;
        }
        record->Table = aLookupList ? (*aLookupList)[size_t(record->Index)] : own->Get(record->Index);
        if (!record->Table) Delete(i); // a lookup the reader did not keep
    }
}

bool TContextSubstTableList::Matches(const TContextSubstTableList& aList) const {
    // Order counts, since the records are applied in list order and an earlier one may change what
    // a later one finds.
    if (Count() != aList.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)]->Table != aList[i]->Table || fItems[size_t(i)]->Sequence != aList[i]->Sequence)
            return false;
    return true;
}

int TContextSubstTableList::MaxSequence() const {
    // -1 means there are no records. Sequence counts from 0, so a result of 2 needs an input of at
    // least three classes.
    int result = -1;
    for (auto* record : fItems)
        result = std::max(result, int(record->Sequence));
    return result;
}

bool TContextSubstTableList::RefersTo(const TAbstractFeatureSetLookup* aLookup) const {
    return std::any_of(fItems.begin(), fItems.end(), [&](auto* r) { return r->Table == aLookup; });
}

void TContextSubstTableList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    // The 8 is the stream size of one record: Index and Sequence at four bytes each.
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        auto* record = new TContextSubstTable(fFeatureSet);
        // The record joins the list before it is read, so it has an owner if the reading raises.
        TFeatureSetObjectList::Add(record);
        record->LoadFromProjectStreamInk13(aStream);
    }
}

void TContextSubstTableList::SaveToProjectStream(TStream& aStream) {
    aStream.WriteValue<int32_t>(Count());
    for (auto* record : fItems)
        record->SaveToProjectStreamInk14(aStream);
}

// ---- Rules ---------------------------------------------------------------------------------------

TContextRule::TContextRule(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet), fBackTrack(aFeatureSet), fInput(aFeatureSet),
      fLookAhead(aFeatureSet), fSubstTables(aFeatureSet) {}

// Sums the items of the lookups the records lead to. A chained context lookup ends the sum,
// whatever follows it, so the count does not run into chained rules that lead back to this one.
// Lookups of 5 items, a chained one and one of 7 give 5.
int TContextRule::GetItemCount() const {
    int sum = 0;
    for (auto* record : fSubstTables) {
        if (!record->Table) continue;
        if (record->Table->IsChainedContext()) break;
        const int full = record->Table->FullItemCount();
        sum += full > 0 ? full : record->Table->ItemCount();
    }
    return sum;
}

// A rule with class 0 depends on its neighbours: the class means the glyphs that the other classes
// of the subtable leave over, so editing another rule can change what this one matches.
bool TContextRule::UsesClass0() const {
    const TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    return fBackTrack.Contains(class0) || fInput.Contains(class0) || fLookAhead.Contains(class0);
}

// Name and Flags stay out of the comparison, so two rules that differ in nothing but their names
// match.
bool TContextRule::Matches(const TContextRule& aOther) const {
    return fBackTrack.Matches(aOther.fBackTrack) && fInput.Matches(aOther.fInput) &&
           fLookAhead.Matches(aOther.fLookAhead) && fSubstTables.Matches(aOther.fSubstTables);
}

void TContextRule::ReferenceClasses(bool aIncludeSingle) {
    fBackTrack.ReferenceClasses(aIncludeSingle);
    fInput.ReferenceClasses(aIncludeSingle);
    fLookAhead.ReferenceClasses(aIncludeSingle);
}

void TContextRule::RemoveInvalidClasses() {
    // Class 0 is kept even when it is empty, because it matches by what the other classes lack and
    // not by a glyph list of its own. Going backwards keeps the indices still to come valid after
    // an erase.
    for (auto* list : {&fBackTrack, &fInput, &fLookAhead})
        for (int i = list->Count() - 1; i >= 0; --i)
            if (!(*list)[i] || ((*list)[i]->Empty() && (*list)[i] != FeatureSet()->GlyphClasses().Class0()))
                list->Items().erase(list->Items().begin() + i);
}

// One marked class is enough to mark the rule, as a sequence short of a member would match other
// text. The subtable's DeleteMarkedGlyphs acts on the flag later. The lists must hold no null
// pointers at this point.
void TContextRule::CalculateDeletionFlags() {
    for (auto* list : {&fBackTrack, &fInput, &fLookAhead})
        for (auto* cls : *list)
            if (cls->Flags() & kgfMarkedForDeletion) Flags |= ccfDelete;
}

std::string TContextRule::MatchText(TScriptSegment& aSegment, const std::vector<int>& aBackTrack,
                                    const std::vector<int>& aInput, const std::vector<int>& aLookAhead) {
    // Back track glyphs appear in the order they were matched, the one nearest to the input first.
    std::string text;
    auto add = [&](const char* aTitle, const std::vector<int>& aAt) {
        text += aTitle;
        for (int at : aAt)
            text += " " + aSegment[at]->GlyphName();
    };
    if (!aBackTrack.empty()) add(" BackTrack:", aBackTrack);
    add(" Input:", aInput);
    if (!aLookAhead.empty()) add(" LookAhead:", aLookAhead);
    return text;
}

namespace {

// Class 0 of a sequence holds the glyphs that no class of that sequence holds: neither a class
// some rule of the subtable uses there nor one kept out of class 0.
bool InSequenceClass(const TAbstractContextBaseLookupSub& aSubTable, int aSequence,
                     const TGlyphContainer* aGlyph) {
    // aSequence picks the list: 0 is the back track, 1 the input and anything else the look-ahead.
    // Class 0 itself is passed over in the search, since the question is what the real classes
    // hold.
    const TGlyphClass* class0 = aSubTable.FeatureSet()->GlyphClasses().Class0();
    auto holds = [&](const TGlyphClassReferenceList& aList) {
        for (const TGlyphClass* cls : aList)
            if (cls && cls != class0 &&
                std::find(cls->Glyphs().begin(), cls->Glyphs().end(), aGlyph) != cls->Glyphs().end())
                return true;
        return false;
    };
    // With input classes {a, b} and {c} in the rules and {d} among the exclusions, d counts as
    // held and is refused by class 0, while e is accepted.
    if (holds(aSequence == 0   ? aSubTable.BackTrackExcl()
              : aSequence == 1 ? aSubTable.InputExcl()
                               : aSubTable.LookAheadExcl()))
        return true;
    for (const TContextRule* rule : aSubTable.Rules())
        if (holds(aSequence == 0 ? rule->BackTrack() : aSequence == 1 ? rule->Input() : rule->LookAhead()))
            return true;
    return false;
}

// Tests one member of a rule's sequence. Class 0 is known by its pointer and answered by a search
// through the whole subtable, which makes it the dearer case; other classes are asked directly.
bool SequenceClassHolds(const TAbstractContextBaseLookupSub& aSubTable,
                        const TGlyphClassReferenceList& aClasses, int aSequence, int aIndex,
                        const TGlyphContainer* aGlyph) {
    if (aClasses[aIndex] == aSubTable.FeatureSet()->GlyphClasses().Class0())
        return !InSequenceClass(aSubTable, aSequence, aGlyph);
    return aClasses.ClassContainsGlyph(aIndex, nullptr, aGlyph);
}

} // namespace

// Returns true once the whole sequence matches, even if no record changed anything, because a
// match ends the subtable's search for a rule. The order of the tests is first input glyph, back
// track, rest of the input, look-ahead. The records run last, when nothing can fail the match any
// more.
bool TContextRule::MatchAndApply(const TAbstractContextBaseLookupSub& aSubTable,
                                 TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) {
    TScriptSegment& s = *aScriptSegment;
    const TAbstractFeatureSetLookup* lookup = aSubTable.Parent();
    const uint16_t flags = lookup ? lookup->Flags() : 0;
    const TGlyphClass* attach = lookup ? lookup->AttachClass() : nullptr;
    const TGlyphClass* filter = lookup ? lookup->FilterClass() : nullptr;
    const int b = fBackTrack.Count(), n = fInput.Count(), a = fLookAhead.Count();

    // The cheap tests first.
    if (s.AtBreakPoint()) return false;
    // A rule with neither context nor records would do nothing but keep later rules from their
    // turn, so it does not match. With context and no records it does match, which is how a font
    // excepts a sequence from the rules that follow.
    if (b == 0 && a == 0 && fSubstTables.Count() == 0) return false;
    if (n == 0 || !s.ValidIndex(aIndex)) return false;
    // A glyph the lookup's flags or filter skip cannot start a match, though it may lie between
    // the members of one.
    if (s.IgnoreGlyph(aIndex, flags, attach, filter)) return false;
    // A lower bound, as skipped glyphs make the stretch longer still. With one glyph before, two
    // of input and one after, index 1 needs a segment of at least 4 glyphs.
    if (aIndex < b || aIndex + n + a > s.Count()) return false;
    // Nested in another rule, the input may reach past that rule's input: its own flags and
    // filtering set decide what it skips, not how many glyphs the outer rule counted.
    if (!SequenceClassHolds(aSubTable, fInput, 1, 0, s[aIndex]->Glyph())) return false;

    // Positions are kept only for the trace's match text.
    const bool tracing = s.DebugData() != nullptr;
    std::vector<int> backTrack, input, lookAhead;
    if (tracing) input.push_back(aIndex);
    int p = aIndex;
    // Back track classes are stored from the input outwards: class 0 of the list, by position, is
    // tested against the nearest glyph before aIndex that is not skipped.
    for (int k = 0; k < b; ++k) {
        p = s.GetPrevCompGlyph(p, flags, attach, filter);
        if (p < 0 || !SequenceClassHolds(aSubTable, fBackTrack, 0, k, s[p]->Glyph())) return false;
        if (tracing) backTrack.push_back(p);
    }
    // The input positions are noted in the segment in order, and a record's Sequence is turned
    // into a position through them. With input at 4 and 6 and a skipped mark at 5, Sequence 1
    // means position 6. The back track is tested before this, so a rule that fails there leaves
    // the earlier notes alone.
    s.ResetSequence();
    s.InSequence(aIndex);
    p = aIndex;
    for (int k = 1; k < n; ++k) {
        p = s.GetNextCompGlyph(p, flags, attach, filter);
        if (p < 0 || !SequenceClassHolds(aSubTable, fInput, 1, k, s[p]->Glyph())) return false;
        s.InSequence(p);
        if (tracing) input.push_back(p);
    }
    // Kept apart because the look-ahead loop moves p on, while the run may resume right after the
    // input.
    int inputEnd = p;
    for (int k = 0; k < a; ++k) {
        p = s.GetNextCompGlyph(p, flags, attach, filter);
        if (p < 0 || !SequenceClassHolds(aSubTable, fLookAhead, 2, k, s[p]->Glyph())) return false;
        if (tracing) lookAhead.push_back(p);
    }

    TOTLFDebugData* trace = s.DebugData();
    // Depth counts the matches being applied, this one included, so 1 means an outermost rule.
    // Attempts that fail return above and do not count.
    TDepthScope depth(s);
    // Nested matches count over the segment's whole shaping, not per outermost match: rules that
    // apply themselves through several records would otherwise branch a thousandfold at every glyph.
    const int64_t limit = cMaxNestedMatches + 16 * int64_t(s.Count());
    const bool deep = s.Depth >= cMaxContextDepth;
    // The counter rises for nested matches alone; an outermost match costs nothing from the
    // budget.
    const bool many = s.Depth > 1 && ++s.ContextMatches > limit;
    if (deep || many) {
        // The budget's overrun is told once: a warning for each refused match would grow as fast.
        if (trace && (deep || s.ContextMatches == limit + 1))
            trace->StoreWarning("Context depth overrun. Be aware of infinite recursion.");
        // True although no record ran: after a false the subtable would go on to its further
        // rules, and the recursion would find other ways down.
        return true;
    }
    if (trace)
        trace->StoreRuleMatch(
            SafeFormat("Match index %d :%s", {aIndex, MatchText(s, backTrack, input, lookAhead)}));
    // A record may delete records of this rule through nothing; iterate by index all the same.
    const int countBefore = s.Count();
    // Records applied inside nested matches count too (a record can fail and be traced without
    // matching anything); once the budget is spent the rest are left.
    for (int i = 0; i < fSubstTables.Count(); ++i) {
        // The first test is there for the outermost rule as well. It does not count its own
        // records, but must not start another once the matches nested in it have used up the
        // budget.
        if (s.ContextMatches > limit || (s.Depth > 1 && ++s.ContextMatches > limit)) break;
        fSubstTables[i]->ApplyToRun(aScriptSegment, aIndex, n, aAlternateIndex);
    }
    // The walk goes on after the matched input (what the records made of it), not inside it.
    inputEnd += s.Count() - countBefore;
    // The outermost rule alone moves the run's index, since nested ones work inside its input. It
    // moves forwards and stays on the last glyph at most. A reverse run goes the other way and is
    // left alone.
    if (s.Depth == 1 && !s.RunModeIsReverse() && inputEnd > s.RunIndex())
        s.SetRunIndex(std::min(inputEnd, s.Count() - 1));
    return true;
}

void TContextRule::Clear() {
    TAbstractFeatureSetObject::Clear();
    fBackTrack.Clear();
    fInput.Clear();
    fLookAhead.Clear();
    fSubstTables.Clear();
}

// Reads in the order in which SaveToProjectStreamInk14 writes, base object first; a change to one
// needs the same change to the other.
void TContextRule::LoadFromProjectStreamInk13(TStream& aStream) {
    TAbstractFeatureSetObject::LoadFromProjectStreamInk13(aStream);
    fBackTrack.LoadFromProjectStream(aStream);
    fInput.LoadFromProjectStream(aStream);
    fLookAhead.LoadFromProjectStream(aStream);
    fSubstTables.LoadFromProjectStream(aStream);
}

void TContextRule::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetObject::SaveToProjectStreamInk14(aStream);
    fBackTrack.SaveToProjectStream(aStream);
    fInput.SaveToProjectStream(aStream);
    fLookAhead.SaveToProjectStream(aStream);
    fSubstTables.SaveToProjectStream(aStream);
}

void TContextRule::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    TAbstractFeatureSetObject::AssignInk14(aSource);
    const auto& source = static_cast<const TContextRule&>(aSource);
    fBackTrack.AssignInk14(source.fBackTrack);
    fInput.AssignInk14(source.fInput);
    fLookAhead.AssignInk14(source.fLookAhead);
    // The records arrive without lookups, so ResolveLookupReferences has to follow before the
    // copied rule can apply them.
    fSubstTables.AssignInk14(source.fSubstTables);
}

void TContextRule::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TContextRule&>(aObject);
    // The class pointers are shared with the source, not copied. Records keep both lookup and
    // index, so resolved and unresolved ones survive alike.
    for (auto* cls : source.fBackTrack)
        fBackTrack.Add(cls);
    for (auto* cls : source.fInput)
        fInput.Add(cls);
    for (auto* cls : source.fLookAhead)
        fLookAhead.Add(cls);
    for (auto* record : source.fSubstTables) {
        auto* copy = fSubstTables.Add(record->Table, record->Sequence);
        copy->Index = record->Index;
    }
}

void TContextRuleList::AssignInk14(const TContextRuleList& aSource) {
    Clear();
    for (auto* source : aSource) {
        auto* rule = new TContextRule(fFeatureSet);
        Add(rule);
        rule->AssignInk14(*source);
    }
}

void TContextRuleList::TakeOver(TContextRuleList& aSource) {
    for (auto* rule : aSource)
        Add(rule);
    // The rules have moved to this list, so the source lets go of the pointers without deleting
    // the rules and each rule keeps a single owner.
    aSource.Items().clear();
}

bool TContextRuleList::UsesClass0() const {
    return std::any_of(fItems.begin(), fItems.end(), [](auto* r) { return r->UsesClass0(); });
}

bool TContextRuleList::Matches(const TContextRuleList& aOther) const {
    // A list does not match itself, so a search for duplicates does not report the subtable it
    // started from.
    if (&aOther == this || Count() != aOther.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (!fItems[size_t(i)]->Matches(*aOther[i])) return false;
    return true;
}

void TContextRuleList::SortByClass() {
    // The ids are rebuilt first because the comparison takes them for the rules' positions when it
    // breaks ties.
    RebuildIds();
    const TGlyphClass* class0 = fFeatureSet->GlyphClasses().Class0();
    // Rules without input come first, then those that start with class 0, then the others by the
    // primary glyph of their first input class. Rules that start alike keep their order, which
    // matters because the first match wins. Rules of one class end up side by side, as
    // GetClassTree needs them.
    auto compare = [class0](const TContextRule* a, const TContextRule* b) -> int {
        if (a == b) return 0;
        const int position = a->Id234() - b->Id234();
        if (a->IsEmpty()) return b->IsEmpty() ? position : -1;
        if (b->IsEmpty()) return 1;
        const TGlyphClass* ca = a->Input()[0];
        const TGlyphClass* cb = b->Input()[0];
        if (ca == class0) return cb == class0 ? position : -1;
        if (cb == class0) return 1;
        int result;
        if (ca->Count() > 0 && cb->Count() > 0)
            result = ca->PrimaryGlyphIndex() - cb->PrimaryGlyphIndex();
        else
            result = ca->Id234() - cb->Id234();
        return result != 0 ? result : position;
    };
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](const TContextRule* a, const TContextRule* b) { return compare(a, b) < 0; });
}

void TContextRuleList::DumpToLog() const {
    for (int i = 0; i < Count(); ++i) {
        const TContextRule* rule = fItems[size_t(i)];
        if (rule->IsEmpty())
            OTLFLog(SafeFormat("Rule (%d): Input classes: 0 First input class: nil", {i}));
        else
            OTLFLog(SafeFormat("Rule (%d): Input classes: %d First input class: %s",
                               {i, rule->Input().Count(), rule->Input()[0]->DisplayName()}));
    }
}

void TContextRuleList::RemoveRulesUsingLookup(const TAbstractFeatureSetLookup* aLookup) {
    // The whole rule goes when one of its records names the lookup, even if its other records name
    // different ones.
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->SubstTables().RefersTo(aLookup)) Delete(i);
}

void TContextRuleList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    // Name, comment, three class lists and the record list: at least six counts.
    const int32_t count = ReadRecordCount(aStream, 24);
    for (int32_t i = 0; i < count; ++i) {
        auto* rule = new TContextRule(fFeatureSet);
        Add(rule);
        rule->LoadFromProjectStreamInk13(aStream);
    }
}

TRuleList* TClassTree::GetRuleList(const TGlyphClass* aClass) const {
    // The first item whose class matches is taken. The result points into an item the tree holds,
    // so it is good until the tree is cleared; null means no rule starts with such a class.
    for (auto& item : *this)
        if (item->GlyphClass->Matches(aClass)) return &item->Rules;
    return nullptr;
}

// ---- Subtables -----------------------------------------------------------------------------------

TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub(TOpenTypeFeatureSet* aFeatureSet,
                                                             TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aFeatureSet, aParent), fBackTrackExcl(aFeatureSet),
      fInputExcl(aFeatureSet), fLookAheadExcl(aFeatureSet), fRules(aFeatureSet) {}

// Tells whether the rules can be expressed glyph by glyph, as context format 1 has them, instead
// of by classes. A subtable without rules gives true.
bool TAbstractContextBaseLookupSub::AllClassesSingleGlyph() const {
    for (auto* rule : fRules)
        for (auto* list : {&rule->BackTrack(), &rule->Input(), &rule->LookAhead()})
            for (auto* cls : *list)
                if (cls->Count() != 1) return false;
    return true;
}

void TAbstractContextBaseLookupSub::BuildCoverage(TOpenTypeCoverageTable& aCoverage) const {
    aCoverage.clear();
    auto addClass = [&](const TGlyphClass* aClass) {
        // Several rules may start with the same glyph, or with classes that overlap, and a
        // coverage table lists a glyph once.
        for (auto* glyph : aClass->Glyphs())
            aCoverage.AddUnique(GlyphID(glyph->GlyphIndex()));
    };
    // The input exclusions stay out: no rule starts with them, so a glyph of theirs never starts a
    // match, and a font's coverage would only grow by them.
    for (auto* rule : fRules)
        if (!rule->IsEmpty()) addClass(rule->Input()[0]);
    // OpenType coverage is ordered by glyph index, while the rules deliver their glyphs in any
    // order.
    aCoverage.SortByGlyphIndex();
}

void TAbstractContextBaseLookupSub::CreatePrettyRuleNames(bool aForce) {
    // The number is the rule's place, counted from 1: an unnamed second rule becomes "Rule 2". A
    // name made of blanks counts as no name, and aForce replaces given names too.
    for (int i = 0; i < fRules.Count(); ++i)
        if (aForce || foundation::Trim(fRules[i]->Name).empty())
            fRules[i]->Name = SafeFormat("Rule %d", {i + 1});
}

// Groups the rules by first input class, comparing each with the last group alone. The rules
// therefore need sorting beforehand to get one group a class: first classes A, A, B, A in that
// order make three groups. Rules without input are left out.
void TAbstractContextBaseLookupSub::GetClassTree(TClassTree& aTree) const {
    aTree.clear();
    for (auto* rule : fRules) {
        if (rule->IsEmpty()) continue;
        TGlyphClass* first = rule->Input()[0];
        if (aTree.empty() || !aTree.back()->GlyphClass->Matches(first)) {
            aTree.push_back(std::make_unique<TClassTreeItem>());
            aTree.back()->GlyphClass = first;
        }
        aTree.back()->Rules.push_back(rule);
    }
}

void TAbstractContextBaseLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    // The readers below add straight to fRules, so an index over the earlier rules goes first and
    // a new one is asked for at the end.
    DropRuleIndex();
    aContext.Require(aOffset, 1, 2);
    const uint16_t format = aContext.Reader().U16At(aOffset);
    // Offsets can lead many rules to the same bytes, so the size alone does not bound the work.
    // ReadArray draws on this budget, which is four times the context's size but at least 1048576
    // values.
    fReadBudget = std::max<int64_t>(aContext.Size() * 4, int64_t(1) << 20);
    // The furthest point read so far, at first just behind the two bytes of the format. The
    // reading methods push it on and do not move it back.
    fReadEnd = aOffset + 2;
    switch (format) {
    case 1:
        ReadContextFormat1(aContext, aOffset);
        break;
    case 2:
        ReadContextFormat2(aContext, aOffset);
        break;
    case 3:
        ReadContextFormat3(aContext, aOffset);
        break;
    default:
        RaiseFmt("Unknown (chaining) context format (%d): not supported", {format});
    }
    // As far as the reading went, for the extension lookups' size count.
    aContext.Stream().SetPosition(std::min(fReadEnd, aContext.Size()));
    // The index is asked for here and built at the first question that goes through
    // EnsureRuleIndex. The release pairs with the acquire there, so a thread that sees the flag
    // set also sees the rules that were read.
    fRuleIndexWanted.store(true, std::memory_order_release);
}

void TAbstractContextBaseLookupSub::EnsureRuleIndex() const {
    // The test without the lock keeps the usual case cheap. The one under the lock finds out
    // whether another thread has built the index while this one waited.
    if (!fRuleIndexWanted.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(ApplyIndexBuildMutex());
    if (!fRuleIndexWanted.load(std::memory_order_relaxed)) return;
    // BuildRuleIndex would clear the flag before the index is there, and another thread could then
    // pass the first test too early. So the building runs first and the flag is cleared after it.
    // The index may still be null then, which means the rules have to be walked.
    const_cast<TAbstractContextBaseLookupSub*>(this)->BuildRuleIndexNow();
    fRuleIndexWanted.store(false, std::memory_order_release);
}

// A rule can only match at a glyph its first input class holds; class 0 holds the glyphs that no
// input class of the subtable holds. Rules without input never match. The table goes by glyph
// index over the span of indexed glyphs; slot 0 means the rules of other glyphs, slot n the list
// starting at Lists[n - 1] with its length first.
struct TAbstractContextBaseLookupSub::TRuleIndex {
    // The feature set's index generation that the glyph indices below belong to. When the two
    // differ, the glyphs may have other indices and the table has to be built again.
    uint64_t Generation = 0;
    // The lowest glyph index in the table; the slot at place k belongs to glyph First + k.
    int First = 0;
    // With glyph 40 starting rules 0 and 2, and glyph 42 starting rule 1, First is 40, Slots is
    // {1, 0, 4} and Lists is {2, 0, 2, 1, 1}.
    std::vector<uint32_t> Slots;
    std::vector<int> Lists;
    // The rules that start with class 0, in rule order, for glyphs without a slot.
    std::vector<int> OfOtherGlyphs;
    // The input exclusions and each rule's input classes, each list after its length: a rule's own
    // lists can be edited through a pointer to the rule, which the subtable does not see.
    std::vector<uintptr_t> Inputs;
    // The shaping pass the inputs were last found unchanged in.
    mutable uint64_t CheckedPass = 0;
};

namespace {

// Flattens the exclusions and the rules' inputs into one row of numbers. Recording and comparing
// both go through here, so they agree on the layout. The counts keep neighbouring lists apart:
// without them {A, B}, {} and {A}, {B} would look the same.
template <class F>
void ForEachInput(const TGlyphClassReferenceList& aExclusions, const TContextRuleList& aRules, F aCall) {
    aCall(uintptr_t(aExclusions.Count()));
    for (const TGlyphClass* cls : aExclusions)
        aCall(uintptr_t(cls));
    for (const TContextRule* rule : aRules) {
        const TGlyphClassReferenceList& input = std::as_const(*rule).Input();
        aCall(uintptr_t(input.Count()));
        for (const TGlyphClass* cls : input)
            aCall(uintptr_t(cls));
    }
}

} // namespace

// Compares counts and class pointers with those recorded at the build, not the glyphs within the
// classes. False also means that there is no index to compare with.
bool TAbstractContextBaseLookupSub::RuleInputsUnchanged() const {
    EnsureRuleIndex();
    if (!fRuleIndex) return false;
    const std::vector<uintptr_t>& inputs = fRuleIndex->Inputs;
    size_t at = 0;
    bool same = true;
    ForEachInput(fInputExcl, fRules, [&](uintptr_t aValue) {
        same = same && at < inputs.size() && inputs[at] == aValue;
        ++at;
    });
    // If rules were taken away the walk ends early with no difference found, so the lengths have
    // to agree as well.
    return same && at == inputs.size();
}

bool TAbstractContextBaseLookupSub::RuleIndexHolds(uint64_t aPass) {
    EnsureRuleIndex();
    if (!fRuleIndex) return false;
    // A lookup is tried at many glyphs, and comparing the inputs each time would eat up what the
    // index saves, so one comparison serves a whole shaping pass. Pass 0 stands for no known pass
    // and compares at each call.
    if (!aPass || fRuleIndex->CheckedPass != aPass) {
        if (!RuleInputsUnchanged()) BuildRuleIndex();
        if (!fRuleIndex) return false;
        fRuleIndex->CheckedPass = aPass;
    }
    return true;
}

void TAbstractContextBaseLookupSub::BuildRuleIndex() {
    // The wish for an index is fulfilled by the build that follows; left standing, it would make
    // EnsureRuleIndex build a second time.
    fRuleIndexWanted.store(false, std::memory_order_relaxed);
    BuildRuleIndexNow();
}

// Leaves fRuleIndex null if a rule starts with a null class or a glyph has no index, and callers
// then walk the rules. The index is made aside and put in place complete at the end.
void TAbstractContextBaseLookupSub::BuildRuleIndexNow() {
    fRuleIndex.reset();
    TOpenTypeFeatureSet* set = FeatureSet();
    const TGlyphClass* class0 = set->GlyphClasses().Class0();
    // Each glyph's rules while building, by glyph index; every glyph of an input class has an
    // entry, so that class 0 rules pass it by.
    std::vector<std::pair<int, std::vector<int>>> byGlyph;
    // From glyph index to the glyph's place in byGlyph, -1 where it has none yet.
    std::vector<int> glyphSlot;
    bool unplaced = false;
    auto entry = [&](const TGlyphContainer* aGlyph) -> std::vector<int>* {
        const int index = set->IndexedGlyphIndex(aGlyph);
        if (index < 0) {
            unplaced = true;
            return nullptr;
        }
        if (size_t(index) >= glyphSlot.size()) glyphSlot.resize(size_t(index) + 1, -1);
        int& slot = glyphSlot[size_t(index)];
        if (slot < 0) {
            slot = int(byGlyph.size());
            byGlyph.push_back({index, {}});
        }
        return &byGlyph[size_t(slot)].second;
    };
    auto enter = [&](const TGlyphClassReferenceList& aList) {
        for (const TGlyphClass* cls : aList)
            if (cls && cls != class0)
                for (const TGlyphContainer* glyph : cls->Glyphs())
                    entry(glyph);
    };
    // Whole inputs are entered, not just first classes, because class 0 leaves out the glyphs of
    // later input classes too, as InSequenceClass has it. A glyph that starts no rule ends up with
    // an empty list, which is not the same as having no slot.
    enter(fInputExcl);
    for (const TContextRule* rule : fRules)
        enter(rule->Input());
    auto index = std::make_shared<TRuleIndex>();
    for (int i = 0; i < fRules.Count(); ++i) {
        const TGlyphClassReferenceList& input = std::as_const(*fRules[i]).Input();
        if (input.Count() == 0) continue;
        const TGlyphClass* first = input[0];
        if (!first) return; // the walk decides such a rule
        if (first == class0) {
            // A glyph with an entry lies in an input class or an exclusion, so class 0 does not
            // hold it. These rules therefore need no merging into the lists of single glyphs.
            index->OfOtherGlyphs.push_back(i);
            continue;
        }
        for (const TGlyphContainer* glyph : first->Glyphs()) {
            std::vector<int>* rules = entry(glyph);
            // Rules are entered in rising order, so a repeat of the current rule can stand at the
            // back alone; it comes from a class that holds a glyph twice. The rising order also
            // lets the first match win, as in the plain walk.
            if (rules && (rules->empty() || rules->back() != i)) rules->push_back(i);
        }
    }
    // A glyph the font does not place (deleted, or between renumberings) leaves it to the walk.
    if (unplaced) return;
    if (!byGlyph.empty()) {
        // The size of glyphSlot is above the highest index entered, so it can start the search for
        // the lowest.
        int first = int(glyphSlot.size()), last = 0;
        for (const auto& [glyph, rules] : byGlyph) {
            first = std::min(first, glyph);
            last = std::max(last, glyph);
        }
        index->First = first;
        index->Slots.assign(size_t(last - first + 1), 0);
        for (const auto& [glyph, rules] : byGlyph) {
            index->Slots[size_t(glyph - first)] = uint32_t(index->Lists.size() + 1);
            index->Lists.push_back(int(rules.size()));
            index->Lists.insert(index->Lists.end(), rules.begin(), rules.end());
        }
    }
    ForEachInput(fInputExcl, fRules, [&](uintptr_t aValue) { index->Inputs.push_back(aValue); });
    // Read last: placing the glyphs may have moved the generation on.
    index->Generation = set->IndexGeneration();
    fRuleIndex = std::move(index);
}

void TAbstractContextBaseLookupSub::BuildWrongRuleIndexForTest() {
    BuildRuleIndex();
    if (!fRuleIndex) return;
    // Works on a copy, since a caller of StartGlyphs may still hold the present index.
    auto wrong = std::make_shared<TRuleIndex>(*fRuleIndex);
    // Each list loses its first rule: its length shrinks and its first entry goes.
    std::vector<int> lists;
    for (uint32_t& slot : wrong->Slots) {
        if (!slot) continue;
        const int* list = &fRuleIndex->Lists[slot - 1];
        slot = uint32_t(lists.size() + 1);
        lists.push_back(std::max(list[0] - 1, 0));
        // The list {2, 0, 2} becomes {1, 2}, and the empty list {0} stays as it is.
        lists.insert(lists.end(), list + std::min(list[0], 1) + 1, list + list[0] + 1);
    }
    wrong->Lists = std::move(lists);
    if (!wrong->OfOtherGlyphs.empty()) wrong->OfOtherGlyphs.erase(wrong->OfOtherGlyphs.begin());
    fRuleIndex = std::move(wrong);
}

uint64_t TAbstractContextBaseLookupSub::RuleIndexGeneration() const {
    // A result of 0 is what callers get when there is no index.
    EnsureRuleIndex();
    return fRuleIndex ? fRuleIndex->Generation : 0;
}

// False means the index cannot tell and the rules have to be walked. True with an empty span means
// that no rule starts at this glyph. The span points into the index, so it is good until the index
// is replaced or dropped.
bool TAbstractContextBaseLookupSub::RulesOfFirstGlyph(const TGlyphContainer* aGlyph,
                                                      std::span<const int>& aRules) {
    EnsureRuleIndex();
    if (!fRuleIndex) return false;
    TOpenTypeFeatureSet* set = FeatureSet();
    const int glyph = set->IndexedGlyphIndex(aGlyph);
    if (glyph < 0) return false;
    // Looked at after the glyph was placed, as placing it may move the generation on. One rebuild
    // is tried; if the generations still differ, the walk decides.
    if (fRuleIndex->Generation != set->IndexGeneration()) {
        BuildRuleIndex();
        if (!fRuleIndex || fRuleIndex->Generation != set->IndexGeneration()) return false;
    }
    const TRuleIndex& index = *fRuleIndex;
    // A glyph below First wraps round to a huge value and fails the size test just as one above
    // the span does: with First 40, glyph 39 gives the largest size_t.
    const size_t at = size_t(glyph - index.First);
    const uint32_t slot = at < index.Slots.size() ? index.Slots[at] : 0;
    if (!slot) {
        aRules = index.OfOtherGlyphs;
        return true;
    }
    const int* list = &index.Lists[slot - 1];
    aRules = std::span<const int>(list + 1, size_t(list[0]));
    return true;
}

// Reports the glyphs at which a rule can start, so that a caller can pass over the others. Null
// means no such set exists and any glyph has to be tried. The result keeps this index object alive
// while the caller holds it, even if the subtable builds another.
std::shared_ptr<const void> TAbstractContextBaseLookupSub::StartGlyphs(const std::function<void(int)>& aAdd) {
    EnsureRuleIndex();
    if (!fRuleIndex) return nullptr;
    if (fRuleIndex->Generation != FeatureSet()->IndexGeneration() || !RuleInputsUnchanged()) BuildRuleIndex();
    // Rules of other glyphs may start anywhere.
    if (!fRuleIndex || !fRuleIndex->OfOtherGlyphs.empty()) return nullptr;
    const TRuleIndex& index = *fRuleIndex;
    // An empty list belongs to a glyph that occurs in later input classes or in the exclusions and
    // starts no rule, so it is not reported.
    for (size_t at = 0; at < index.Slots.size(); ++at)
        if (const uint32_t slot = index.Slots[at]; slot && index.Lists[slot - 1] > 0)
            aAdd(index.First + int(at));
    return fRuleIndex;
}

std::vector<uint16_t> TAbstractContextBaseLookupSub::ReadArray(TLayoutReadContext& aContext, int64_t aAt,
                                                               int64_t aCount) {
    aContext.Require(aAt, aCount, 2);
    fReadEnd = std::max(fReadEnd, aAt + 2 * aCount);
    // The extra 1 charges empty arrays as well, so a table made up of zero counts still comes to
    // an end. The subtable's own budget and the context's are both charged before anything is
    // allocated.
    fReadBudget -= aCount + 1;
    if (fReadBudget < 0 || !aContext.SpendContextReads(aCount + 1))
        Raise("The subtable asks for more reads than its size allows");
    std::vector<uint16_t> values(size_t(std::max<int64_t>(aCount, 0)));
    for (int64_t i = 0; i < aCount; ++i)
        values[size_t(i)] = aContext.Reader().U16At(aAt + 2 * i);
    return values;
}

void TAbstractContextBaseLookupSub::ReadLookupRecords(TLayoutReadContext& aContext, int64_t aAt, int aCount,
                                                      TContextRule& aRule) {
    // A record in the font is the input position followed by the lookup index, while AddUnresolved
    // takes the index first. The values {1, 7} make a record for lookup 7 at position 1, which
    // stays unresolved until the lookups are known.
    const auto values = ReadArray(aContext, aAt, 2 * int64_t(aCount));
    for (int i = 0; i < aCount; ++i)
        aRule.SubstTables().AddUnresolved(values[size_t(2 * i + 1)], values[size_t(2 * i)]);
}

void TAbstractContextBaseLookupSub::LoadCoverage(TLayoutReadContext& aContext, int64_t aAt,
                                                 TOpenTypeCoverageTable& aCoverage) {
    ReadCoverageAt(aContext, aAt, aCoverage);
    // Coverage and class definitions are read through the stream and not by ReadArray, so their
    // end is added to the furthest point here.
    fReadEnd = std::max(fReadEnd, aContext.Stream().Position());
}

void TAbstractContextBaseLookupSub::LoadClassDef(TLayoutReadContext& aContext, int64_t aAt,
                                                 TOTClassDef& aClassDef) {
    aContext.Stream().SetPosition(aAt);
    aClassDef.LoadFromStream(aContext.Stream(),
                             TOTClassDef::WorkLimit(aContext.Size(), aContext.GlyphCount()));
    fReadEnd = std::max(fReadEnd, aContext.Stream().Position());
    aContext.Spend(aClassDef.Size());
}

TGlyphClass* TAbstractContextBaseLookupSub::ForceContextClass(const TGlyphIdList& aGlyphs) {
    auto& classes = FeatureSet()->GlyphClasses();
    // Owned until forced into the list: a glyph the font lacks raises before then.
    auto owned = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
    owned->AddGlyphByIDs(aGlyphs);
    TGlyphClass* cls = owned.release();
    if (classes.ForceByClass(cls)) classes.CreateUniqueContextClassName(cls);
    return cls;
}

void TAbstractContextBaseLookupSub::ClassDefToClassList(TOTClassDef& aClassDef,
                                                        TGlyphClassReferenceList& aList) {
    // A rule's class value is a place in this list, so class 0 has to be the first entry. Values
    // without glyphs take an entry too, or the classes after them would move down.
    aList.Add(FeatureSet()->GlyphClasses().Class0());
    // Class values without glyphs all stand for the one empty class: it is forced once.
    TGlyphClass* empty = nullptr;
    for (int n = 1; n < aClassDef.ClassCount(); ++n) {
        const TGlyphIdList& glyphs = aClassDef.GetClass(n);
        if (!glyphs.empty())
            aList.Add(ForceContextClass(glyphs));
        else
            aList.Add(empty ? empty : (empty = ForceContextClass(glyphs)));
    }
}

void TAbstractContextBaseLookupSub::ReadContextFormat1(TLayoutReadContext& aContext, int64_t s) {
    aContext.Require(s, 3, 2);
    const uint16_t coverageOffset = aContext.Reader().U16At(s + 2);
    // Format 1 has one rule set for each covered glyph, in coverage order. The offsets follow the
    // format, the coverage offset and the count, hence s + 6.
    const auto offsets = ReadArray(aContext, s + 6, aContext.Reader().U16At(s + 4));
    TOpenTypeCoverageTable coverage(FeatureSet());
    LoadCoverage(aContext, s + coverageOffset, coverage);
    if (coverage.size() != offsets.size())
        aContext.Warning(SafeFormat("Coverage table count (%d) does not match ChainSubRulSetCount (%d)",
                                    {int(coverage.size()), int(offsets.size())}));
    // Where the counts differ the shorter one decides: five covered glyphs and four offsets leave
    // the fifth glyph without rules. An offset of 0 likewise means that the glyph has none.
    const size_t count = std::min(coverage.size(), offsets.size());
    for (size_t i = 0; i < count; ++i)
        if (offsets[i] != 0) ReadRuleSet(aContext, s + offsets[i], coverage[i]);
}

void TAbstractContextBaseLookupSub::ReadRuleSet(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph) {
    const auto offsets = ReadArray(aContext, aAt + 2, aContext.Reader().U16At(aAt));
    aContext.Spend(int64_t(offsets.size()));
    for (uint16_t offset : offsets) {
        auto rule = std::make_unique<TContextRule>(FeatureSet());
        // Offsets in a rule set count from the start of the set, not of the subtable. A rule that
        // ReadRule turns down is freed with its unique_ptr and takes no place in the list.
        if (ReadRule(aContext, aAt + offset, aFirstGlyph, *rule)) fRules.Add(rule.release());
    }
}

void TAbstractContextBaseLookupSub::ReadClassRuleSet(TLayoutReadContext& aContext, int64_t aAt, int aClass,
                                                     TChainedContextFormat2Helper& aHelper) {
    const auto offsets = ReadArray(aContext, aAt + 2, aContext.Reader().U16At(aAt));
    aContext.Spend(int64_t(offsets.size()));
    for (uint16_t offset : offsets) {
        auto* rule = new TContextRule(FeatureSet());
        // The rule is listed before it is read, so it has an owner if the reading raises. No rule
        // is turned down here, unlike in ReadRuleSet.
        fRules.Add(rule);
        ReadClassRule(aContext, aAt + offset, aClass, aHelper, *rule);
    }
}

bool TAbstractContextBaseLookupSub::GetEmpty() const {
    return std::all_of(fRules.begin(), fRules.end(), [](auto* r) { return r->IsEmpty(); });
}

void TAbstractContextBaseLookupSub::Clear() {
    // The index names rules by their place in fRules, so it must not outlast a change to them. The
    // other methods that edit the rules or exclusions drop it for the same reason.
    fRuleIndex.reset();
    TAbstractFeatureSetLookupSub::Clear();
    fBackTrackExcl.Clear();
    fInputExcl.Clear();
    fLookAheadExcl.Clear();
    fRules.Clear();
}

void TAbstractContextBaseLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    fRuleIndex.reset();
    Clear();
    TAbstractFeatureSetLookupSub::LoadFromProjectStreamInk13(aStream);
    // Streams up to version 7 hold the parts of a single rule, without a rule list or exclusions
    // around them and without a name, so the rule is made and named here.
    if (FeatureSet()->Version <= 7) {
        auto* rule = new TContextRule(FeatureSet());
        fRules.Add(rule);
        rule->BackTrack().LoadFromProjectStream(aStream);
        rule->Input().LoadFromProjectStream(aStream);
        rule->LookAhead().LoadFromProjectStream(aStream);
        rule->SubstTables().LoadFromProjectStream(aStream);
        rule->Name = "Rule 1";
        return;
    }
    // The rules come before the exclusions, as SaveToProjectStreamInk14 writes them.
    fRules.LoadFromProjectStream(aStream);
    fBackTrackExcl.LoadFromProjectStream(aStream);
    fInputExcl.LoadFromProjectStream(aStream);
    fLookAheadExcl.LoadFromProjectStream(aStream);
}

void TAbstractContextBaseLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetLookupSub::SaveToProjectStreamInk14(aStream);
    fRules.SaveToProjectStream(aStream);
    fBackTrackExcl.SaveToProjectStream(aStream);
    fInputExcl.SaveToProjectStream(aStream);
    fLookAheadExcl.SaveToProjectStream(aStream);
}

void TAbstractContextBaseLookupSub::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    fRuleIndex.reset();
    TAbstractFeatureSetLookupSub::AssignInk14(aSource);
    const auto& source = static_cast<const TAbstractContextBaseLookupSub&>(aSource);
    fBackTrackExcl.AssignInk14(source.fBackTrackExcl);
    fInputExcl.AssignInk14(source.fInputExcl);
    fLookAheadExcl.AssignInk14(source.fLookAheadExcl);
    fRules.AssignInk14(source.fRules);
}

void TAbstractContextBaseLookupSub::DoAssign(const TAbstractFeatureSetObject& aObject) {
    fRuleIndex.reset();
    TAbstractFeatureSetLookupSub::DoAssign(aObject);
    auto& source = const_cast<TAbstractContextBaseLookupSub&>(
        static_cast<const TAbstractContextBaseLookupSub&>(aObject));
    // The rules are moved and not copied, which is why the const is cast away above: the source
    // has none left afterwards. Assign from an object that may be emptied.
    fRules.TakeOver(source.fRules);
    for (auto* cls : source.fBackTrackExcl)
        fBackTrackExcl.Add(cls);
    for (auto* cls : source.fInputExcl)
        fInputExcl.Add(cls);
    for (auto* cls : source.fLookAheadExcl)
        fLookAheadExcl.Add(cls);
}

void TAbstractContextBaseLookupSub::RemoveClass(TGlyphClass* aClass) {
    fRuleIndex.reset();
    for (auto* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl}) {
        const int at = list->IndexOf(aClass);
        if (at >= 0) list->Delete(at);
    }
    for (int i = fRules.Count() - 1; i >= 0; --i) {
        TContextRule* rule = fRules[i];
        // Keeps the log to one line a rule, however many of its lists hold the class.
        bool warned = false;
        for (auto* list : {&rule->LookAhead(), &rule->Input(), &rule->BackTrack()}) {
            const int at = list->IndexOf(aClass);
            if (at < 0) continue;
            if (!warned)
                OTLFLog(
                    "Removing class, so should also delete rule as it seems non longer functional; now just "
                    "remove class from lookahead etc!");
            warned = true;
            list->Delete(at);
        }
    }
}

int TAbstractContextBaseLookupSub::GetItemCount() const {
    int sum = 0;
    for (auto* rule : fRules)
        sum += rule->GetItemCount();
    return sum;
}

bool TAbstractContextBaseLookupSub::ApplyToRun(TScriptSegment* aScriptSegment, int aIndex,
                                               int aAlternateIndex) {
    if (aScriptSegment->AtBreakPoint()) return false;
    TOTLFDebugData* trace = aScriptSegment->DebugData();
    // The trace lists every rule tried, so a traced shaping walks them all.
    std::span<const int> candidates;
    // The glyph at aIndex is read below to find its rules, so a bad index has to be refused first;
    // the plain walk leaves this test to MatchAndApply. An index that is merely wanted is not
    // built here, and the plain walk serves until another call builds it.
    if (fRuleIndex && !trace && !aScriptSegment->ValidIndex(aIndex)) return false;
    const uint64_t pass = aScriptSegment->Root() ? aScriptSegment->Root()->ShapingPass() : 0;
    if (fRuleIndex && !trace && RuleIndexHolds(pass) &&
        RulesOfFirstGlyph((*aScriptSegment)[aIndex]->Glyph(), candidates)) {
        // The candidates stand in rule order, so the first match is the one the full walk would
        // find. A match returns at once, so the span is not read again after nested lookups have
        // run.
        for (const int i : candidates)
            if (fRules[i]->MatchAndApply(*this, aScriptSegment, aIndex, aAlternateIndex)) return true;
        return false;
    }
    for (int i = 0; i < fRules.Count(); ++i) {
        TContextRule* rule = fRules[i];
        if (trace) trace->StoreBeginContextRule(rule);
        bool matched;
        // The trace's begin and end entries have to pair up even when a nested lookup throws, or
        // what follows would appear inside this rule.
        try {
            matched = rule->MatchAndApply(*this, aScriptSegment, aIndex, aAlternateIndex);
        } catch (...) {
            if (trace) trace->StoreEndContextRule();
            throw;
        }
        if (trace) trace->StoreEndContextRule();
        if (matched) return true;
    }
    return false;
}

int TAbstractContextBaseLookupSub::GetMaxContext() const {
    // The longest rule decides; a subtable without rules gives 0.
    int result = 0;
    for (auto* rule : fRules)
        result = std::max(result, rule->GetContextLength());
    return result;
}

bool TAbstractContextBaseLookupSub::Matches(const TAbstractFeatureSetLookupSub* aLookupSub) const {
    if (aLookupSub == this) return false;
    const auto* other = dynamic_cast<const TAbstractContextBaseLookupSub*>(aLookupSub);
    // The lookup type is kept by the parent, so two subtables cannot be compared unless both have
    // one.
    if (!other || !Parent() || !other->Parent()) return false;
    return Parent()->GetLookupType() == other->Parent()->GetLookupType() && Flags == other->Flags &&
           fBackTrackExcl.Matches(other->fBackTrackExcl) && fInputExcl.Matches(other->fInputExcl) &&
           fLookAheadExcl.Matches(other->fLookAheadExcl) && fRules.Matches(other->fRules);
}

void TAbstractContextBaseLookupSub::CalculateDeletionFlags() {
    // Starts as true, so a subtable without rules is marked for deletion along with one whose
    // rules all go.
    bool all = true;
    for (auto* rule : fRules) {
        rule->CalculateDeletionFlags();
        if (rule->Flags & ccfDelete)
            Flags |= ccfChanged;
        else
            all = false;
    }
    if (all) Flags |= ccfDelete;
    // A marked exclusion class does not delete the subtable; it is flagged apart from changed
    // rules. SaveToUndoStream writes a subtable that has either flag or the deletion flag.
    for (auto* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl})
        for (auto* cls : *list)
            if (cls->Flags() & kgfMarkedForDeletion) Flags |= ccfExclusionChanged;
}

void TAbstractContextBaseLookupSub::DeleteMarkedGlyphs() {
    fRuleIndex.reset();
    // Goes by the flags CalculateDeletionFlags has set, so that has to run before this. Indices
    // run down because a deletion moves the later rules up.
    for (int i = fRules.Count() - 1; i >= 0; --i)
        if (fRules[i]->Flags & ccfDelete) fRules.Delete(i);
    fBackTrackExcl.DeleteMarkedGlyphs();
    fInputExcl.DeleteMarkedGlyphs();
    fLookAheadExcl.DeleteMarkedGlyphs();
}

void TAbstractContextBaseLookupSub::RemoveInvalidItems() {
    fRuleIndex.reset();
    for (auto* rule : fRules)
        rule->RemoveInvalidClasses();
    // Unlike in the rules, an empty class goes whichever it is: an exclusion without glyphs keeps
    // nothing out of class 0.
    for (auto* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl})
        for (int i = list->Count() - 1; i >= 0; --i)
            if (!(*list)[i] || (*list)[i]->Empty()) list->Items().erase(list->Items().begin() + i);
}

void TAbstractContextBaseLookupSub::ReferenceClasses(bool aIncludeSingle) {
    for (auto* rule : fRules)
        rule->ReferenceClasses(aIncludeSingle);
    // aIncludeSingle concerns the rules' classes; exclusion classes are referenced whatever it
    // says.
    for (auto* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl})
        for (auto* cls : *list)
            cls->Reference();
}

void TAbstractContextBaseLookupSub::ReferenceLookups(bool aIncludeRev) {
    for (auto* rule : fRules)
        rule->ReferenceLookups(aIncludeRev);
}

void TAbstractContextBaseLookupSub::ReplaceLookup(TAbstractFeatureSetLookup* aOld,
                                                  TAbstractFeatureSetLookup* aNew) {
    // The rule index records input classes and rule numbers but no lookups, so it stays good here.
    for (auto* rule : fRules)
        rule->ReplaceLookup(aOld, aNew);
}

void TAbstractContextBaseLookupSub::ResolveLookupReferences(const TLookupList* aLookups) {
    for (auto* rule : fRules)
        rule->ResolveLookupReferences(aLookups);
}

void ClassListToClassDef(TOpenTypeFeatureSet& aFeatureSet, const TGlyphClassReferenceList& aList,
                         TOTClassDef& aClassDef) {
    aClassDef.Clear();
    const TGlyphClass* class0 = aFeatureSet.GlyphClasses().Class0();
    // The reverse of ClassDefToClassList. The entry at 0 is passed over, since a class definition
    // does not list the glyphs of class 0; the others are added in list order, as their place is
    // their class value.
    for (int n = 1; n < aList.Count(); ++n) {
        if (aList[n] == class0) aFeatureSet.Error("What now?");
        aClassDef.AddFromGlyphClass(aList[n]);
    }
}

// ---- Lookups -------------------------------------------------------------------------------------

bool TAbstractContextBaseLookup::IsReferencingTables() const {
    // Records count whether or not their lookups have been resolved.
    for (auto* sub : SubTables())
        if (auto* context = dynamic_cast<const TAbstractContextBaseLookupSub*>(sub))
            for (auto* rule : context->Rules())
                if (rule->SubstTables().Count() > 0) return true;
    return false;
}

const TAbstractFeatureSetLookupSubClass* TAbstractContextBaseLookup::GetSubTableClass() const {
    AssertFmt(false, "Implement me in ancestor, and DO NOT call inherited!! \"%s\"", {ClassName()});
    return nullptr;
}

void TAbstractContextBaseLookup::DeleteMarkedGlyphs() {
    TAbstractFeatureSetLookup::DeleteMarkedGlyphs();
    auto& subs = SubTables();
    // Losing its marked rules may leave a subtable with none, and it then goes too. The const view
    // of the rules is taken because this merely looks at them.
    for (int i = subs.Count() - 1; i >= 0; --i)
        if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(subs[i]))
            if (std::as_const(*context).Rules().Count() == 0) subs.Delete(i);
}

void TAbstractContextBaseLookup::RemoveLookupUses(TAbstractFeatureSetLookup* aLookup) {
    auto& subs = SubTables();
    for (int i = subs.Count() - 1; i >= 0; --i)
        if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(subs[i])) {
            // A subtable none of whose rules names the lookup keeps its index, built or not yet.
            const TContextRuleList& rules = std::as_const(*context).Rules();
            if (std::none_of(rules.begin(), rules.end(), [aLookup](const TContextRule* aRule) {
                    return aRule->SubstTables().RefersTo(aLookup);
                }))
                continue;
            // The edit ends here, so an index the subtable had is built again over what is left.
            const bool indexed = context->HasRuleIndex();
            context->Rules().RemoveRulesUsingLookup(aLookup);
            if (std::as_const(*context).Rules().Count() == 0)
                subs.Delete(i);
            else if (indexed)
                context->BuildRuleIndex();
        }
}

void TAbstractContextBaseLookup::CreatePrettySubTableNames(bool aForce) {
    TAbstractFeatureSetLookup::CreatePrettySubTableNames(aForce);
    for (auto* sub : SubTables())
        if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(sub))
            context->CreatePrettyRuleNames(aForce);
}

void TAbstractContextBaseLookup::SaveToUndoStream(TStream& aStream) {
    SaveClassReferencesToStream(aStream);
    WriteCountedRecords(aStream, [&] {
        int32_t count = 0;
        for (int i = 0; i < SubTables().Count(); ++i) {
            auto* sub = dynamic_cast<TAbstractContextBaseLookupSub*>(SubTables()[i]);
            if (!sub || !(sub->Flags & (ccfDelete | ccfChanged | ccfExclusionChanged))) continue;
            // An entry is the subtable's index, a byte for whether it is deleted, and its content.
            // The indices are those from before the deletion, in rising order, so that
            // LoadFromUndoStream can insert in the same order: if 1 and 3 of five subtables went,
            // inserting at 1 and then at 3 puts both back in place.
            aStream.WriteValue<int32_t>(i);
            aStream.WriteValue<uint8_t>(sub->Flags & ccfDelete ? 1 : 0);
            sub->SaveToProjectStreamInk14(aStream);
            ++count;
        }
        return count;
    });
}

void TAbstractContextBaseLookup::LoadFromUndoStream(TStream& aStream) {
    LoadClassReferencesFromStream(aStream);
    // The 5 is the least an entry takes: four bytes of index and the byte for deletion.
    const int32_t count = ReadRecordCount(aStream, 5);
    if (count == 0) return;
    auto& subs = SubTables();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = aStream.ReadValue<int32_t>();
        const bool deleted = aStream.ReadValue<uint8_t>() != 0;
        if (index < 0 || index > subs.Count())
            RaiseFmt("Undo/Redo stream error: Chain index out of bounds (%d)", {index});
        TAbstractFeatureSetLookupSub* sub;
        if (deleted) {
            sub = CreateSubTable();
            subs.Insert(index, sub);
        } else {
            sub = subs.Get(index);
        }
        sub->LoadFromProjectStreamInk13(aStream);
    }
    // The records come back as bare indices, and they are resolved against the feature set's own
    // lookups once the subtables are in place.
    ResolveLookupReferences(nullptr);
}

void TAbstractContextBaseLookup::GetUsedLookups(TLookupList& aLookups, int aDepth) {
    // The depth ends the descent where lookups use each other in a circle. A depth of 3 reaches
    // two levels: the lookups named here and those that they name.
    if (--aDepth <= 0) return;
    for (auto* sub : SubTables())
        if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(sub))
            for (auto* rule : context->Rules())
                for (auto* record : rule->SubstTables()) {
                    if (!record->Table) continue;
                    // A lookup already listed moves to the front, and its own lookups then go
                    // ahead of it, so short of circles and the depth limit a lookup stands before
                    // those that use it. For records B and C, where B uses C, the list becomes C,
                    // B.
                    auto it = std::find(aLookups.begin(), aLookups.end(), record->Table);
                    if (it != aLookups.end()) aLookups.erase(it);
                    aLookups.insert(aLookups.begin(), record->Table);
                    record->Table->GetUsedLookups(aLookups, aDepth);
                }
}

} // namespace fontengine
