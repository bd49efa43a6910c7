/*
 * Converts between the three binary layouts of a chained context subtable and rules made of glyph
 * classes. Glyph rules, class rules and coverage rules all become TContextRule objects holding a
 * backtrack, an input and a lookahead list plus lookup records. For saving, WriteFormat picks a
 * layout from the rules and exclusions, and its writer passes coverages, ClassDefs and rule sets
 * to a table optimizer. The format 2 writer gives a class one number per sequence, so
 * PrepareForSave must first have split off rules whose classes overlap. The sequences are read and
 * written in the order backtrack, input, lookahead, which is the order in the font.
 */
#include "fontengine/shaping/chainedcontext.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/lookupregistry.h"
#include "fontengine/layout/writers/optimizer.h"

#include <algorithm>

namespace fontengine {

namespace {

// A record points to its lookup object, so the number stored is the one that object has at the
// time of writing. Pointers must therefore be resolved first; a missing one throws after the count
// and the earlier records are already in the stream.
void WriteRecords(TStream& aStream, const TContextRule& aRule) {
    if (aRule.SubstTables().Count() > 0xFFFF)
        RaiseFontException("Lookup record count does not fit in 16 bits");
    WriteUInt16BE(aStream, uint32_t(aRule.SubstTables().Count()));
    for (auto* record : aRule.SubstTables()) {
        if (!record->Table)
            throw EContextLookupException("fTable is not assigned, did you forget to resolve references?");
        WriteUInt16BE(aStream, uint32_t(record->Sequence));
        WriteUInt16BE(aStream, uint32_t(record->Table->Id234()));
    }
}

// A sequence that lists the same classes as the input, only in another order (a font's ClassDefs
// read back), numbers them as the input does: the two ClassDefs become one table, stored once.
// Classes are never added to a sequence: read back, they would be exclusions the rules lacked.
void ShareClassNumbers(TGlyphClassReferenceList* const* aLists) {
    const TGlyphClassReferenceList& input = *aLists[1];
    for (int k : {0, 2}) {
        TGlyphClassReferenceList& list = *aLists[k];
        // Equal counts plus a match for each class mean the list is the input reordered. With
        // input {0, A, B} and lookahead {0, B, A}, the lookahead becomes {0, A, B} and B changes
        // from number 1 to 2. Slot 0 is skipped, and a match must be at 1 or above, because class
        // 0 keeps its number.
        bool same = list.Count() == input.Count();
        for (int i = 1; same && i < list.Count(); ++i)
            same = input.FindEqualClass(list[i]) >= 1;
        if (!same) continue;
        // From here on the list holds the input's class objects, which equal those in the rules
        // but need not be the same objects.
        list.Clear();
        for (TGlyphClass* cls : input)
            list.Add(cls);
    }
}

// The test comes before the write, so a count of 65536 raises with aWhat in the message and is not
// cut down to 16 bits.
void WriteCount(TStream& aStream, size_t aCount, const char* aWhat) {
    if (aCount > 0xFFFF)
        RaiseFontException(
            foundation::SafeFormat("%s (%d) does not fit in 16 bits", {aWhat, int64_t(aCount)}));
    WriteUInt16BE(aStream, uint32_t(aCount));
}

} // namespace

// ---- Reading -------------------------------------------------------------------------------------

bool TAbstractChainedContextLookupSub::ReadRule(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph,
                                                TContextRule& aRule) {
    // The cursor p walks arrays of varying length, each a 16-bit count followed by its ids, so the
    // place of a sequence is known only after the one before it has been read.
    auto& classes = FeatureSet()->GlyphClasses();
    int64_t p = aAt;
    // Backtrack, input (whose first glyph is the set's), lookahead; an id the font lacks rejects
    // the rule and ends the reading there.
    for (int sequence = 0; sequence < 3; ++sequence) {
        aContext.Require(p, 1, 2);
        int count = aContext.Reader().U16At(p);
        TGlyphClassReferenceList& list = sequence == 0   ? aRule.BackTrack()
                                         : sequence == 1 ? aRule.Input()
                                                         : aRule.LookAhead();
        // The font counts the first input glyph but does not store it, as the coverage supplies
        // it. An input count of 3 is followed by 2 ids and moves p by 6 bytes; a count of 0 is
        // held at 0 instead of becoming -1.
        if (sequence == 1) {
            list.Add(classes.ForceByGlyphId(aFirstGlyph));
            if (!aContext.ValidGlyphId(aFirstGlyph)) return false;
            count = std::max(count - 1, 0);
        }
        const auto ids = ReadArray(aContext, p + 2, count);
        p += 2 + 2 * int64_t(count);
        for (uint16_t id : ids) {
            // The class is added before the id is tested, so a rejected rule is left partly filled
            // and without lookup records; the false result is what tells the caller.
            list.Add(classes.ForceByGlyphId(id));
            if (!aContext.ValidGlyphId(id)) return false;
        }
    }
    aContext.Require(p, 1, 2);
    ReadLookupRecords(aContext, p + 2, aContext.Reader().U16At(p), aRule);
    return true;
}

void TAbstractChainedContextLookupSub::ReadContextFormat2(TLayoutReadContext& aContext, int64_t s) {
    aContext.Require(s, 6, 2);
    // The header takes 12 bytes: format, coverage offset, three ClassDef offsets at 4, 6 and 8,
    // and the set count at 10. The position of an offset in this array is the input class its rule
    // set starts with.
    const auto offsets = ReadArray(aContext, s + 12, aContext.Reader().U16At(s + 10));
    TChainedContextFormat2Helper helper;
    TGlyphClassReferenceList* lists[3] = {&helper.BackTrack(), &helper.Input(), &helper.Lookahead()};
    for (int k = 0; k < 3; ++k) {
        TOTClassDef classDef;
        // An offset of 0 means the sequence has no ClassDef. The empty classDef is still turned
        // into a class list, because the numbers in the rules index that list.
        if (const uint16_t offset = aContext.Reader().U16At(s + 4 + 2 * k)) {
            LoadClassDef(aContext, s + offset, classDef);
        }
        ClassDefToClassList(classDef, *lists[k]);
    }
    // A set past the last input class has no class to start from and is not read: with 5 offsets
    // and 3 classes, only sets 0 to 2 are. An offset of 0 marks a class without rules.
    const size_t count = std::min(size_t(helper.Input().Count()), offsets.size());
    for (size_t i = 0; i < count; ++i)
        if (offsets[i] != 0) ReadClassRuleSet(aContext, s + offsets[i], int(i), helper);
    // Rules that stopped at a class the ClassDef lacks are left out.
    for (int i = Rules().Count() - 1; i >= 0; --i)
        if (Rules()[i]->Flags & ccfDelete) Rules().Delete(i);

    // Classes a ClassDef defines that no rule uses in that sequence keep their glyphs out of class 0.
    TGlyphClassReferenceList* exclusions[3] = {&BackTrackExcl(), &InputExcl(), &LookAheadExcl()};
    for (int k = 0; k < 3; ++k) {
        // Reference counts sit on the class, not on the list, so they are cleared and counted anew
        // for each sequence. Otherwise a class used in the input could pass for used in the
        // lookahead.
        lists[k]->ClearReferences();
        for (auto* rule : Rules()) {
            const auto& sequence = k == 0 ? rule->BackTrack() : k == 1 ? rule->Input() : rule->LookAhead();
            for (auto* cls : sequence)
                cls->Reference();
        }
        // If a ClassDef defines 1 = {a} and 2 = {b} and the rules name only 0 and 1, class 2 is
        // kept as an exclusion. Dropped, it would let b match class 0 once the subtable is written
        // again. Class 0 itself is what remains, so the loop starts at 1.
        for (int n = 1; n < lists[k]->Count(); ++n)
            if ((*lists[k])[n]->RefCount() == 0) exclusions[k]->AddUnique((*lists[k])[n]);
    }
}

// Walks the bytes as ReadRule does, but the values are class numbers that index the helper list of
// their own sequence: number 2 in the backtrack and number 2 in the input may be different
// classes.
void TAbstractChainedContextLookupSub::ReadClassRule(TLayoutReadContext& aContext, int64_t aAt, int aClass,
                                                     TChainedContextFormat2Helper& aHelper,
                                                     TContextRule& aRule) {
    TGlyphClassReferenceList* helperLists[3] = {&aHelper.BackTrack(), &aHelper.Input(), &aHelper.Lookahead()};
    TGlyphClassReferenceList* ruleLists[3] = {&aRule.BackTrack(), &aRule.Input(), &aRule.LookAhead()};
    int64_t p = aAt;
    for (int k = 0; k < 3; ++k) {
        aContext.Require(p, 1, 2);
        int count = aContext.Reader().U16At(p);
        if (k == 1) {
            ruleLists[k]->Add(helperLists[k]->Get(aClass));
            count = std::max(count - 1, 0);
        }
        const auto numbers = ReadArray(aContext, p + 2, count);
        p += 2 + 2 * int64_t(count);
        for (uint16_t number : numbers) {
            // The rule must not name a class its ClassDef lacks: it is dropped.
            if (number >= helperLists[k]->Count()) {
                // The rule is only flagged here, and its remaining sequences and records stay
                // unread. ReadContextFormat2 deletes flagged rules after all sets are read, before
                // it looks for unused classes, so they do not count as users.
                aRule.Flags |= ccfDelete;
                return;
            }
            ruleLists[k]->Add((*helperLists[k])[number]);
        }
    }
    aContext.Require(p, 1, 2);
    ReadLookupRecords(aContext, p + 2, aContext.Reader().U16At(p), aRule);
}

void TAbstractChainedContextLookupSub::ReadContextFormat3(TLayoutReadContext& aContext, int64_t s) {
    // The format holds a single rule. It stays in this unique_ptr until all of it has been read,
    // so an exception or an empty coverage adds nothing to Rules().
    auto rule = std::make_unique<TContextRule>(FeatureSet());
    TGlyphClassReaderOptimizer known;
    auto& classes = FeatureSet()->GlyphClasses();
    int64_t p = s + 2;
    bool valid = true;
    TGlyphClassReferenceList* lists[3] = {&rule->BackTrack(), &rule->Input(), &rule->LookAhead()};
    for (int k = 0; k < 3 && valid; ++k) {
        aContext.Require(p, 1, 2);
        const auto offsets = ReadArray(aContext, p + 2, aContext.Reader().U16At(p));
        p += 2 + 2 * int64_t(offsets.size());
        for (uint16_t offset : offsets) {
            const int64_t key = s + offset;
            // The reference is to the map slot itself, null on first use. Filling it below also
            // stores the class for the next offset that leads to the same table.
            TGlyphClass*& cls = known[key];
            if (!cls) {
                TOpenTypeCoverageTable coverage(FeatureSet());
                LoadCoverage(aContext, key, coverage);
                // An empty coverage matches no glyph, so the rule could never apply. The break
                // leaves this loop, the test of valid ends the outer one, and the whole rule is
                // dropped.
                if (coverage.empty()) {
                    valid = false;
                    break;
                }
                // A coverage of one glyph gets the same kind of class ReadRule makes from a glyph
                // id, so the rule is not tied to the format it was read from.
                cls =
                    coverage.size() == 1 ? classes.ForceByGlyphId(coverage[0]) : ForceContextClass(coverage);
            }
            lists[k]->Add(cls);
        }
    }
    if (!valid) return;
    aContext.Require(p, 1, 2);
    ReadLookupRecords(aContext, p + 2, aContext.Reader().U16At(p), *rule);
    Rules().Add(rule.release());
}

// ---- Writing -------------------------------------------------------------------------------------

int TAbstractChainedContextLookupSub::WriteFormat() const {
    // The order of the tests matters. Exclusions and class 0 can be expressed only through
    // ClassDefs, so they force format 2 even for a lone rule. Single glyphs then allow format 1.
    // Format 3 has room for exactly one rule: one rule starting with {a b} gives 3, and a second
    // such rule gives 2.
    if (HasExclusions() || UsesClass0()) return 2;
    if (AllClassesSingleGlyph()) return 1;
    if (Rules().Count() == 1) return 3;
    return 2;
}

void TAbstractChainedContextLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                                        TTableOptimizer* aOptimizer) {
    TSubTableOptimizer optimizer(aStream, aOptimizer, FeatureSet());
    switch (WriteFormat()) {
    case 1:
        WriteFormat1(aStream, *optimizer);
        break;
    case 2:
        WriteFormat2(aStream, *optimizer);
        break;
    default:
        WriteFormat3(aStream, *optimizer);
        break;
    }
    // Finish has to follow the complete subtable, because without a caller's optimizer the tables
    // it points to are stored right behind it.
    optimizer.Finish();
}

void TAbstractChainedContextLookupSub::WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer) {
    // Coverage index i selects rule set i, so the coverage and the set offsets are both made by
    // walking the same tree in the same order. The tree is built after the sort and must not
    // change between the two loops.
    Rules().SortByClass();
    TClassTree tree;
    GetClassTree(tree);
    TOpenTypeCoverageTable coverage;
    for (auto& group : tree)
        coverage.push_back(GlyphID(group->GlyphClass->PrimaryGlyphIndex()));
    WriteUInt16BE(aStream, 1);
    aOptimizer.OptStoreInstantCoverage(aStream, coverage);
    WriteCount(aStream, tree.size(), "ChainedSequenceRuleSet count");
    // Position() is evaluated before the offset is written, so it gives the place of this offset
    // field, not the one after it.
    for (auto& group : tree)
        WriteUInt16BE(aStream, aOptimizer.OptStoreChainedSequenceRuleSet(aStream, aStream.Position(),
                                                                         cOffset16, group->Rules));
}

void TAbstractChainedContextLookupSub::WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer) {
    Rules().SortByClass();
    TClassTree tree;
    GetClassTree(tree);
    TOpenTypeCoverageTable coverage;
    BuildCoverage(coverage);

    TChainedContextFormat2Helper helper;
    TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    TGlyphClassReferenceList* lists[3] = {&helper.BackTrack(), &helper.Input(), &helper.Lookahead()};
    // A class's number is its index in the list, so class 0 has to be added before all others.
    for (auto* list : lists)
        list->Add(class0);
    // Classes that start a rule are numbered first, which keeps the array of rule sets short. For
    // the rules A B and C D this gives A=1, C=2, B=3, D=4 and 3 set slots; numbering rule by rule
    // would put C at 3 and need 4.
    for (auto* rule : Rules())
        if (!rule->IsEmpty()) helper.Input().AddUnique(rule->Input()[0]);
    for (auto* rule : Rules()) {
        for (auto* cls : rule->BackTrack())
            helper.BackTrack().AddUnique(cls);
        for (auto* cls : rule->Input())
            helper.Input().AddUnique(cls);
        for (auto* cls : rule->LookAhead())
            helper.Lookahead().AddUnique(cls);
    }
    // Excluded classes are named by no rule but still need a number above 0, so that their glyphs
    // stay out of class 0. Added last, they do not shift the numbers of the classes in use.
    const TGlyphClassReferenceList* exclusions[3] = {&BackTrackExcl(), &InputExcl(), &LookAheadExcl()};
    for (int k = 0; k < 3; ++k)
        for (auto* cls : *exclusions[k])
            lists[k]->AddUnique(cls);
    // Must run when the lists are complete and before the ClassDefs are built, as the numbers are
    // final from there on.
    ShareClassNumbers(lists);

    WriteUInt16BE(aStream, 2);
    aOptimizer.OptStoreInstantCoverage(aStream, coverage);
    for (auto* list : lists) {
        TOTClassDef classDef;
        ClassListToClassDef(*FeatureSet(), *list, classDef);
        aOptimizer.OptStoreInstantClassDefinition(aStream, classDef);
    }
    // The array ends at the highest input class that has rules, so the count is that number plus
    // one: with rules for classes 1 and 2 it is 3, and slot 0 is null unless class 0 has rules
    // too.
    int count = 0;
    for (int j = helper.Input().Count() - 1; j >= 0 && count == 0; --j)
        if (tree.GetRuleList(helper.Input()[j])) count = j + 1;
    WriteCount(aStream, size_t(count), "ChainedClassSequenceRuleSet count");
    for (int j = 0; j < count; ++j) {
        // Class 0 has no glyphs, so its rules group by the object itself.
        const TRuleList* rules = nullptr;
        // A group belongs to slot j if it has the same class object or, apart from class 0, an
        // equal class.
        for (auto& group : tree)
            if (group->GlyphClass == helper.Input()[j] ||
                (j > 0 && group->GlyphClass != class0 && group->GlyphClass->Matches(helper.Input()[j])))
                rules = &group->Rules;
        // A class without rules still takes up a slot with a null offset, since the slot number is
        // the class number.
        if (rules)
            aOptimizer.OptStoreInstantFormat2ClassSet(aStream, helper, *rules);
        else
            WriteUInt16BE(aStream, 0);
    }
}

void TAbstractChainedContextLookupSub::WriteFormat3(TStream& aStream, TTableOptimizer& aOptimizer) {
    if (!Assert(Rules().Count() == 1, "Cannot store format 3 with multiple rules!")) return;
    const TContextRule& rule = *Rules()[0];
    WriteUInt16BE(aStream, 3);
    // Each position has its own coverage, so overlapping classes need no common numbering here.
    // There is no separate leading coverage either; the one of the first input position takes that
    // part.
    for (auto* list : {&rule.BackTrack(), &rule.Input(), &rule.LookAhead()}) {
        WriteCount(aStream, size_t(list->Count()), "Chained context coverage count");
        for (auto* cls : *list) {
            TOpenTypeCoverageTable coverage;
            cls->BuildCoverageTable(coverage);
            aOptimizer.OptStoreInstantCoverage(aStream, coverage);
        }
    }
    WriteRecords(aStream, rule);
}

// ---- Preparing for saving ------------------------------------------------------------------------

void TAbstractChainedContextLookupSub::PrepareForSave() {
    // With fewer than two rules there is nothing to separate, and without a parent there is no
    // list to put a new subtable in.
    if (Rules().Count() < 2 || !Parent()) return;
    // One list per sequence, because each sequence has its own ClassDef: the same glyph may be in
    // different classes of the backtrack and the input without a conflict.
    TGlyphClassReferenceList seen[3] = {TGlyphClassReferenceList(FeatureSet()),
                                        TGlyphClassReferenceList(FeatureSet()),
                                        TGlyphClassReferenceList(FeatureSet())};
    bool overlap = false;
    for (int i = 0; i < Rules().Count(); ++i) {
        TContextRule* rule = Rules()[i];
        const TGlyphClassReferenceList* sequences[3] = {&rule->BackTrack(), &rule->Input(),
                                                        &rule->LookAhead()};
        for (int k = 0; k < 3; ++k) {
            for (auto* cls : *sequences[k])
                seen[k].AddUnique(cls);
            for (int a = 0; a < seen[k].Count() && !overlap; ++a)
                for (int b = a + 1; b < seen[k].Count() && !overlap; ++b)
                    if (seen[k][a]->OverlapsWith(seen[k][b])) overlap = true;
        }
        // The first rule always stays, so this subtable never ends up empty. If rule 0 overlaps
        // within itself, the flag remains set and the split comes at rule 1, leaving rule 0 alone.
        if (overlap && i > 0) {
            auto& subs = Parent()->SubTables();
            auto* next = static_cast<TAbstractChainedContextLookupSub*>(Parent()->CreateSubTable());
            // Directly behind this one, so that the rules keep their order across the two
            // subtables. The new subtable is not examined here and needs its own call.
            subs.Insert(subs.IndexOf(this) + 1, next);
            for (int r = i; r < Rules().Count(); ++r)
                next->Rules().Add(Rules()[r]);
            // Cuts the tail only after next has received the pointers, and does not use Delete,
            // because those rules live on there. With 5 rules and an overlap found at rule 2,
            // rules 0 and 1 stay and 2 to 4 move.
            Rules().Items().resize(size_t(i));
            return;
        }
    }
}

} // namespace fontengine
