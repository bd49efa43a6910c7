#include "fontengine/shaping/chainedcontext.h"

#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/lookupregistry.h"

#include <algorithm>

namespace fontengine {

namespace {

std::string StreamBytes(foundation::TMemoryStream& aStream) {
    return std::string(reinterpret_cast<const char*>(aStream.Memory()), size_t(aStream.Size()));
}

std::string CoverageBytes(const TOpenTypeCoverageTable& aCoverage) {
    foundation::TMemoryStream stream;
    aCoverage.SaveToStream(stream);
    return StreamBytes(stream);
}

std::string ClassCoverageBytes(const TGlyphClass& aClass) {
    TOpenTypeCoverageTable coverage;
    aClass.BuildCoverageTable(coverage);
    return CoverageBytes(coverage);
}

void PutRecords(std::string& aBytes, const TContextRule& aRule) {
    PutUInt16BE(aBytes, uint32_t(aRule.SubstTables().Count()));
    for (auto* record : aRule.SubstTables()) {
        if (!record->Table)
            throw EContextLookupException("fTable is not assigned, did you forget to resolve references?");
        PutUInt16BE(aBytes, uint32_t(record->Sequence));
        PutUInt16BE(aBytes, uint32_t(record->Table->Id234()));
    }
}

// A rule set: the count, the rule offsets from the set's start, then the rules.
template <class F> std::string RuleSetBytes(const TRuleList& aRules, F aRuleBytes) {
    std::string head, rules;
    PutUInt16BE(head, uint32_t(aRules.size()));
    const size_t start = 2 + 2 * aRules.size();
    for (auto* rule : aRules) {
        PutUInt16BE(head, uint32_t(start + rules.size()));
        rules += aRuleBytes(*rule);
    }
    if (head.size() + rules.size() > 0xFFFF) throw EContextLookupException("Contextual rule set too large");
    return head + rules;
}

} // namespace

// ---- Reading -------------------------------------------------------------------------------------

bool TAbstractChainedContextLookupSub::ReadRule(TLayoutReadContext& aContext, int64_t aAt, int aFirstGlyph,
                                                TContextRule& aRule) {
    auto& classes = FeatureSet()->GlyphClasses();
    int64_t p = aAt;
    // Backtrack, input (whose first glyph is the set's), lookahead; an id the font lacks rejects
    // the rule and ends the reading there.
    for (int sequence = 0; sequence < 3; ++sequence) {
        aContext.Require(p, 1, 2);
        int count = aContext.UInt16At(p);
        TGlyphClassReferenceList& list = sequence == 0   ? aRule.BackTrack()
                                         : sequence == 1 ? aRule.Input()
                                                         : aRule.LookAhead();
        if (sequence == 1) {
            list.Add(classes.ForceByGlyphId(aFirstGlyph));
            if (!aContext.ValidGlyphId(aFirstGlyph)) return false;
            count = std::max(count - 1, 0);
        }
        const auto ids = ReadArray(aContext, p + 2, count);
        p += 2 + 2 * int64_t(count);
        for (uint16_t id : ids) {
            list.Add(classes.ForceByGlyphId(id));
            if (!aContext.ValidGlyphId(id)) return false;
        }
    }
    aContext.Require(p, 1, 2);
    ReadLookupRecords(aContext, p + 2, aContext.UInt16At(p), aRule);
    return true;
}

void TAbstractChainedContextLookupSub::ReadContextFormat2(TLayoutReadContext& aContext, int64_t s) {
    aContext.Require(s, 6, 2);
    const auto offsets = ReadArray(aContext, s + 12, aContext.UInt16At(s + 10));
    TChainedContextFormat2Helper helper;
    TGlyphClassReferenceList* lists[3] = {&helper.BackTrack(), &helper.Input(), &helper.Lookahead()};
    for (int k = 0; k < 3; ++k) {
        TOTClassDef classDef;
        if (const uint16_t offset = aContext.UInt16At(s + 4 + 2 * k)) {
            LoadClassDef(aContext, s + offset, classDef);
        }
        ClassDefToClassList(classDef, *lists[k]);
    }
    const size_t count = std::min(size_t(helper.Input().Count()), offsets.size());
    for (size_t i = 0; i < count; ++i)
        if (offsets[i] != 0) ReadClassRuleSet(aContext, s + offsets[i], int(i), helper);
    // Rules that stopped at a class the ClassDef lacks are left out.
    for (int i = Rules().Count() - 1; i >= 0; --i)
        if (Rules()[i]->Flags & ccfDelete) Rules().Delete(i);

    // Classes a ClassDef defines that no rule uses in that sequence keep their glyphs out of class 0.
    TGlyphClassReferenceList* exclusions[3] = {&BackTrackExcl(), &InputExcl(), &LookAheadExcl()};
    for (int k = 0; k < 3; ++k) {
        lists[k]->ClearReferences();
        for (auto* rule : Rules()) {
            const auto& sequence = k == 0 ? rule->BackTrack() : k == 1 ? rule->Input() : rule->LookAhead();
            for (auto* cls : sequence)
                cls->Reference();
        }
        for (int n = 1; n < lists[k]->Count(); ++n)
            if ((*lists[k])[n]->RefCount() == 0) exclusions[k]->AddUnique((*lists[k])[n]);
    }
}

void TAbstractChainedContextLookupSub::ReadClassRule(TLayoutReadContext& aContext, int64_t aAt, int aClass,
                                                     TChainedContextFormat2Helper& aHelper,
                                                     TContextRule& aRule) {
    TGlyphClassReferenceList* helperLists[3] = {&aHelper.BackTrack(), &aHelper.Input(), &aHelper.Lookahead()};
    TGlyphClassReferenceList* ruleLists[3] = {&aRule.BackTrack(), &aRule.Input(), &aRule.LookAhead()};
    int64_t p = aAt;
    for (int k = 0; k < 3; ++k) {
        aContext.Require(p, 1, 2);
        int count = aContext.UInt16At(p);
        if (k == 1) {
            ruleLists[k]->Add(helperLists[k]->Get(aClass));
            count = std::max(count - 1, 0);
        }
        const auto numbers = ReadArray(aContext, p + 2, count);
        p += 2 + 2 * int64_t(count);
        for (uint16_t number : numbers) {
            // The rule must not name a class its ClassDef lacks: it is dropped.
            if (number >= helperLists[k]->Count()) {
                aRule.Flags |= ccfDelete;
                return;
            }
            ruleLists[k]->Add((*helperLists[k])[number]);
        }
    }
    aContext.Require(p, 1, 2);
    ReadLookupRecords(aContext, p + 2, aContext.UInt16At(p), aRule);
}

void TAbstractChainedContextLookupSub::ReadContextFormat3(TLayoutReadContext& aContext, int64_t s) {
    auto rule = std::make_unique<TContextRule>(FeatureSet());
    TGlyphClassReaderOptimizer known;
    auto& classes = FeatureSet()->GlyphClasses();
    int64_t p = s + 2;
    bool valid = true;
    TGlyphClassReferenceList* lists[3] = {&rule->BackTrack(), &rule->Input(), &rule->LookAhead()};
    for (int k = 0; k < 3 && valid; ++k) {
        aContext.Require(p, 1, 2);
        const auto offsets = ReadArray(aContext, p + 2, aContext.UInt16At(p));
        p += 2 + 2 * int64_t(offsets.size());
        for (uint16_t offset : offsets) {
            const int64_t key = s + offset;
            TGlyphClass*& cls = known[key];
            if (!cls) {
                TOpenTypeCoverageTable coverage(FeatureSet());
                LoadCoverage(aContext, key, coverage);
                if (coverage.empty()) {
                    valid = false;
                    break;
                }
                cls =
                    coverage.size() == 1 ? classes.ForceByGlyphId(coverage[0]) : ForceContextClass(coverage);
            }
            lists[k]->Add(cls);
        }
    }
    if (!valid) return;
    aContext.Require(p, 1, 2);
    ReadLookupRecords(aContext, p + 2, aContext.UInt16At(p), *rule);
    Rules().Add(rule.release());
}

// ---- Writing -------------------------------------------------------------------------------------

int TAbstractChainedContextLookupSub::WriteFormat() const {
    if (HasExclusions() || UsesClass0()) return 2;
    if (AllClassesSingleGlyph()) return 1;
    if (Rules().Count() == 1) return 3;
    return 2;
}

void TAbstractChainedContextLookupSub::SaveToFontStream(TOpenTypeFeatureFontStream& aStream,
                                                        TTableOptimizer*) {
    std::string bytes;
    switch (WriteFormat()) {
    case 1:
        bytes = WriteFormat1();
        break;
    case 2:
        bytes = WriteFormat2();
        break;
    default:
        bytes = WriteFormat3();
        break;
    }
    aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

std::string TAbstractChainedContextLookupSub::WriteFormat1() {
    Rules().SortByClass();
    TClassTree tree;
    GetClassTree(tree);
    TOpenTypeCoverageTable coverage;
    for (auto& group : tree)
        coverage.push_back(GlyphID(group->GlyphClass->PrimaryGlyphIndex()));
    TContextSubtableImage image;
    image.U16(1);
    image.Offset(CoverageBytes(coverage));
    image.U16(uint32_t(tree.size()));
    auto ruleBytes = [](const TContextRule& aRule) {
        std::string out;
        auto put = [&](const TGlyphClassReferenceList& aList, int aFrom, int aCount) {
            PutUInt16BE(out, uint32_t(aCount));
            for (int i = aFrom; i < aList.Count(); ++i)
                PutUInt16BE(out, uint32_t(aList[i]->PrimaryGlyphIndex()));
        };
        put(aRule.BackTrack(), 0, aRule.BackTrack().Count());
        put(aRule.Input(), 1, aRule.Input().Count());
        put(aRule.LookAhead(), 0, aRule.LookAhead().Count());
        PutRecords(out, aRule);
        return out;
    };
    for (auto& group : tree)
        image.Offset(RuleSetBytes(group->Rules, ruleBytes));
    return image.Finish();
}

std::string TAbstractChainedContextLookupSub::WriteFormat2() {
    Rules().SortByClass();
    TClassTree tree;
    GetClassTree(tree);
    TOpenTypeCoverageTable coverage;
    BuildCoverage(coverage);

    TChainedContextFormat2Helper helper;
    TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
    TGlyphClassReferenceList* lists[3] = {&helper.BackTrack(), &helper.Input(), &helper.Lookahead()};
    for (auto* list : lists)
        list->Add(class0);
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
    const TGlyphClassReferenceList* exclusions[3] = {&BackTrackExcl(), &InputExcl(), &LookAheadExcl()};
    for (int k = 0; k < 3; ++k)
        for (auto* cls : *exclusions[k])
            lists[k]->AddUnique(cls);

    TContextSubtableImage image;
    image.U16(2);
    image.Offset(CoverageBytes(coverage));
    for (auto* list : lists) {
        TOTClassDef classDef;
        ClassListToClassDef(*FeatureSet(), *list, classDef);
        foundation::TMemoryStream stream;
        classDef.SaveToStream(stream);
        image.Offset(StreamBytes(stream));
    }
    int count = 0;
    for (int j = helper.Input().Count() - 1; j >= 0 && count == 0; --j)
        if (tree.GetRuleList(helper.Input()[j])) count = j + 1;
    image.U16(uint32_t(count));
    auto ruleBytes = [&](const TContextRule& aRule) {
        std::string out;
        auto put = [&](const TGlyphClassReferenceList& aList, const TGlyphClassReferenceList& aHelperList,
                       int aFrom) {
            PutUInt16BE(out, uint32_t(aList.Count()));
            for (int i = aFrom; i < aList.Count(); ++i)
                PutUInt16BE(out, uint32_t(aHelperList.FindEqualClass(aList[i])));
        };
        put(aRule.BackTrack(), helper.BackTrack(), 0);
        put(aRule.Input(), helper.Input(), 1);
        put(aRule.LookAhead(), helper.Lookahead(), 0);
        PutRecords(out, aRule);
        return out;
    };
    for (int j = 0; j < count; ++j) {
        // Class 0 has no glyphs, so its rules group by the object itself.
        const TRuleList* rules = nullptr;
        for (auto& group : tree)
            if (group->GlyphClass == helper.Input()[j] ||
                (j > 0 && group->GlyphClass != class0 && group->GlyphClass->Matches(helper.Input()[j])))
                rules = &group->Rules;
        if (rules)
            image.Offset(RuleSetBytes(*rules, ruleBytes));
        else
            image.U16(0);
    }
    return image.Finish();
}

std::string TAbstractChainedContextLookupSub::WriteFormat3() {
    if (!Assert(Rules().Count() == 1, "Cannot store format 3 with multiple rules!")) return {};
    const TContextRule& rule = *Rules()[0];
    TContextSubtableImage image;
    image.U16(3);
    for (auto* list : {&rule.BackTrack(), &rule.Input(), &rule.LookAhead()}) {
        image.U16(uint32_t(list->Count()));
        for (auto* cls : *list)
            image.Offset(ClassCoverageBytes(*cls));
    }
    PutRecords(image.Body(), rule);
    return image.Finish();
}

// ---- Preparing for saving ------------------------------------------------------------------------

void TAbstractChainedContextLookupSub::PrepareForSave() {
    if (Rules().Count() < 2 || !Parent()) return;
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
        if (overlap && i > 0) {
            auto& subs = Parent()->SubTables();
            auto* next = static_cast<TAbstractChainedContextLookupSub*>(Parent()->CreateSubTable());
            subs.Insert(subs.IndexOf(this) + 1, next);
            for (int r = i; r < Rules().Count(); ++r)
                next->Rules().Add(Rules()[r]);
            Rules().Items().resize(size_t(i));
            return;
        }
    }
}

} // namespace fontengine
