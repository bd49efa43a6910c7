// Helpers of the contextual lookup tests: the fixture font of tests/data/context.ttf (built by
// make_context_fixture.py), fake nested lookups that the tests register for the lookup types the
// contextual rules apply, and a line form of a contextual subtable's rules.
#pragma once

#include "shapingfixture.h"

#include "fontengine/layout/readers/tests/readertestutil.h"
#include "fontengine/layout/readers/tests/tableplan.h"
#include "fontengine/shaping/chainedcontext.h"
#include "fontengine/shaping/contextlookups.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/revchaincontext.h"

#include <gtest/gtest.h>

namespace contexttest {

using namespace fontengine;
using namespace shapingtest;

// What the fake nested lookups did, in order: "single 3", "liga 1", "pos 0".
inline std::vector<std::string>& Calls() {
    // A static local of an inline function is one list for the whole test program. The constructor
    // of TContextRegistration empties it and the destructor leaves it, so entries can still be
    // read after a registration ends.
    static std::vector<std::string> calls;
    return calls;
}

// Single substitution with the pairs of SingleSubst formats 1 and 2.
class TFakeSingleSub : public TAbstractFeatureSetLookupSub {
public:
    FOUNDATION_CLASS(TFakeSingleSub);
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    // Input and output glyph indices, filled by LoadFromTable or by AddItem of
    // FakeRevChainSupport. The search runs from the front, so the first pair of a repeated input
    // wins.
    std::vector<std::pair<int, int>> Pairs;
    void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) override {
        const int format = aContext.Reader().U16At(aOffset);
        TOpenTypeCoverageTable coverage;
        // The coverage offset counts from the start of the subtable, and the coverage is read from
        // the stream's current position, so the stream must be moved first.
        aContext.Stream().SetPosition(aOffset + aContext.Reader().U16At(aOffset + 2));
        coverage.LoadFromStream(aContext.Stream());
        for (size_t i = 0; i < coverage.size(); ++i) {
            // Format 1 adds one delta modulo 65536: glyph 10 with delta 0xFFFD gives 65543 &
            // 0xFFFF = 7. Any other format is read as format 2, whose output glyphs start at byte
            // 6 in coverage order.
            const int out = format == 1 ? (coverage[i] + aContext.Reader().U16At(aOffset + 4)) & 0xFFFF
                                        : aContext.Reader().U16At(aOffset + 6 + 2 * int64_t(i));
            Pairs.push_back({coverage[i], out});
        }
    }
    bool ApplyToRun(TScriptSegment* aSegment, int aIndex, int) override {
        // Tested before anything is logged or stored, so a stopped segment stays as it was and
        // adds no entry to Calls().
        if (aSegment->AtBreakPoint()) return false;
        TGlyphContainer* glyph = (*aSegment)[aIndex]->Glyph();
        for (auto& [in, out] : Pairs)
            if (in == glyph->GlyphIndex()) {
                // The number logged is the position in the segment, not the glyph index.
                Calls().push_back("single " + std::to_string(aIndex));
                aSegment->StoreSubstitutionSingle(aIndex, this, glyph,
                                                  &aSegment->FontContainer()->Glyph(out));
                // One call makes one substitution at most. Going on would store a second one if
                // the same input glyph were listed again.
                return true;
            }
        return false;
    }
    int GetItemCount() const override { return int(Pairs.size()); }
    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass*) override {}
    void BuildExplorer(TOTLFExplorerBase*, TGlyphContainer*, TGlyphClass*) override {}

protected:
    bool GetEmpty() const override { return Pairs.empty(); }
};

class TFakeSingleLookup : public TAbstractFeatureSetLookup {
public:
    FOUNDATION_CLASS(TFakeSingleLookup);
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    // Must agree with the 11 that TContextRegistration passes when it registers this class for
    // GSUB type 1.
    TLookupTypeCode GetLookupType() const override { return 11; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        // The casts to TFakeSingleSub in FakeRevChainSupport rely on this class being the one its
        // lookups create.
        return &SubTableClassOf<TFakeSingleSub>();
    }
};

// "f" and the next glyph "i" become "f_i", within the operate range a rule gives it.
class TFakeLigatureSub : public TFakeSub {
public:
    using TFakeSub::TFakeSub;
    // Nothing is read, because the rule is fixed by glyph names. The bytes at the offset have no
    // influence on the result.
    void LoadFromTable(TLayoutReadContext&, int64_t) override {}
    bool ApplyToRun(TScriptSegment* aSegment, int aIndex, int) override {
        TScriptSegment& s = *aSegment;
        // Two glyphs must fit into the range set by the calling rule. Without the count test the
        // ligature could take an "i" that lies beyond the rule's input.
        if (s.AtBreakPoint() || s[aIndex]->GlyphName() != "f" || !s.ValidInputCount(2)) return false;
        // The segment is asked for the following component instead of assuming aIndex + 1. A
        // negative answer means there is none, so it has to be tested before s[next] is read.
        const int next = s.GetNextCompGlyph(aIndex, 0, nullptr, nullptr);
        TGlyphContainer* ligature = nullptr;
        if (next < 0 || s[next]->GlyphName() != "i" || !s.FontContainer()->GlyphByName("f_i", ligature))
            return false;
        // Logged only after all tests have passed, so a font without "f_i" leaves no trace in
        // Calls().
        Calls().push_back("liga " + std::to_string(aIndex));
        s.StoreSubstitutionLigature(aIndex, nullptr, {s[aIndex], s[next]}, false, ligature);
        return true;
    }

protected:
    // The subtable holds no data of its own, yet it must count as filled because it does have a
    // rule to apply.
    bool GetEmpty() const override { return false; }
};

class TFakeLigatureLookup : public TFakeLookup<14> {
public:
    using TFakeLookup::TFakeLookup;
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TFakeLigatureSub>();
    }
};

// Every glyph gets an advance of 50.
class TFakeSinglePosSub : public TFakeSub {
public:
    using TFakeSub::TFakeSub;
    void LoadFromTable(TLayoutReadContext&, int64_t) override {}
    bool ApplyToRun(TScriptSegment* aSegment, int aIndex, int) override {
        // No glyph is refused by name or coverage, so the log shows exactly where a rule sent the
        // nested lookup, such as "pos 0" for the first glyph.
        if (aSegment->AtBreakPoint()) return false;
        Calls().push_back("pos " + std::to_string(aIndex));
        TPositioningValue value;
        value.XAdvance = 50;
        aSegment->StoreSingle(aIndex, nullptr, (*aSegment)[aIndex]->Glyph(), value);
        return true;
    }

protected:
    bool GetEmpty() const override { return false; }
};

class TFakeSinglePosLookup : public TFakeLookup<1> {
public:
    using TFakeLookup::TFakeLookup;
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TFakeSinglePosSub>();
    }
};

// The reverse chaining subtable's view of the fake single substitution.
inline TRevChainSingleSubstitution FakeRevChainSupport() {
    // All three callbacks cast subtables to TFakeSingleSub without a check, so they may only be
    // given lookups of TFakeSingleLookup.
    TRevChainSingleSubstitution support;
    support.AddItem = [](TAbstractFeatureSetLookup& aLookup, TGlyphClass* aInput, TGlyphClass* aOutput) {
        // The first pair creates the subtable and later pairs join it. Only the primary glyph of
        // each class is taken, so an input class of several glyphs still adds a single pair.
        if (aLookup.SubTables().Count() == 0) aLookup.AddSubTable();
        static_cast<TFakeSingleSub*>(aLookup.SubTables()[0])
            ->Pairs.push_back({aInput->PrimaryGlyphIndex(), aOutput->PrimaryGlyphIndex()});
    };
    // Only inputs count: with the pair a to a.alt the answer is true for a and false for a.alt.
    support.IncludesGlyph = [](const TAbstractFeatureSetLookup& aLookup, const TGlyphContainer* aGlyph) {
        for (auto* sub : aLookup.SubTables())
            for (auto& pair : static_cast<const TFakeSingleSub*>(sub)->Pairs)
                if (pair.first == aGlyph->GlyphIndex()) return true;
        return false;
    };
    support.GetFlatList = [](const TAbstractFeatureSetLookup& aLookup,
                             std::vector<std::pair<int, int>>& aPairs) {
        // Pairs are appended in subtable order and then in stored order; aPairs is not cleared and
        // repeated inputs are kept.
        for (auto* sub : aLookup.SubTables())
            for (auto& pair : static_cast<const TFakeSingleSub*>(sub)->Pairs)
                aPairs.push_back(pair);
    };
    return support;
}

// Registers the contextual lookups and the fakes for the types they nest; forgets the fakes again.
class TContextRegistration {
public:
    TContextRegistration() {
        // The fakes are registered after the program's classes, so theirs is the last registration
        // for GSUB 1, GSUB 4 and GPOS 1.
        RegisterShapingLookupClasses();
        TLookupRegistry::Register(ltGSUB, 1, LookupClassOf<TFakeSingleLookup>(), 11);
        TLookupRegistry::Register(ltGSUB, 4, LookupClassOf<TFakeLigatureLookup>());
        TLookupRegistry::Register(ltGPOS, 1, LookupClassOf<TFakeSinglePosLookup>());
        SetRevChainSingleSubstitution(FakeRevChainSupport());
        Calls().clear();
    }
    ~TContextRegistration() {
        TLookupRegistry::Unregister(ltGSUB, 1);
        TLookupRegistry::Unregister(ltGSUB, 4);
        TLookupRegistry::Unregister(ltGPOS, 1);
        // The fake callbacks are emptied before the program's classes are registered again, so
        // nothing which that call sets up is overwritten here.
        SetRevChainSingleSubstitution({});
        RegisterShapingLookupClasses();
    }
};

// The glyphs of tests/data/context.ttf, in its glyph order.
inline void AddFixtureGlyphs(TShapingFont& aFont) {
    // Subtables read from the file name glyphs by index, so the order of these calls must stay
    // that of the font. The first letter doubles as the character code.
    for (const char* name : {"a", "b", "c", "d", "e", "f", "i", "x", "y", "z"})
        aFont.AddGlyph(name, name[0]);
    // With -1 in place of a character, text cannot reach these glyphs directly; they appear
    // through substitution.
    for (const char* name : {"a.alt", "b.alt", "c.alt", "d.alt"})
        aFont.AddGlyph(name, -1);
    aFont.AddGlyph("f_i", -1, 900, gotLigature);
    aFont.AddGlyph("acute", 0x0301, 0, gotMark);
    aFont.AddGlyph("grave", 0x0300, 0, gotMark);
}

inline readertest::TFontFile& FixtureFile() {
    // Loaded on first use and then shared by all callers, who get a writable reference. A failed
    // load is reported once, in the test that asked first.
    static readertest::TFontFile file = [] {
        readertest::TFontFile f;
        EXPECT_TRUE(f.Load(FONTENGINE_SHAPING_DIR "/tests/data/context.ttf"));
        return f;
    }();
    return file;
}

// A class as its glyph names joined by "|"; class 0 as "*".
inline std::string ClassText(const TGlyphClass* aClass) {
    // Decided by the source before the glyphs are looked at, so a system class gives "*" whatever
    // it contains.
    if (aClass->Source() == gcsSystem) return "*";
    std::string out;
    for (auto* glyph : aClass->Glyphs())
        out += (out.empty() ? "" : "|") + glyph->Name();
    return out;
}

// Classes appear in stored order, backtrack included, so expected texts must list them the same
// way.
inline std::string ListText(const TGlyphClassReferenceList& aList) {
    std::string out;
    for (auto* cls : aList)
        out += (out.empty() ? "" : " ") + ClassText(cls);
    return out;
}

// "bt(x) in(a b) la(e) [0>L0 1>L0]" per rule, ";" between rules; lookups by list position.
inline std::string RulesText(const TAbstractContextBaseLookupSub& aSub) {
    std::string out;
    // The const subtable gives a read-only rule list. The writable list would drop the rule index
    // of the subtable under test.
    for (auto* rule : aSub.Rules()) {
        if (!out.empty()) out += "; ";
        out += "bt(" + ListText(rule->BackTrack()) + ") in(" + ListText(rule->Input()) + ") la(" +
               ListText(rule->LookAhead()) + ") [";
        std::string records;
        // Records keep their stored order. Sequence 0 with the lookup at position 2 gives "0>L2",
        // and a record without a lookup gives "L-1".
        for (auto* record : rule->SubstTables())
            records +=
                (records.empty() ? "" : " ") + std::to_string(record->Sequence) + ">L" +
                std::to_string(record->Table ? aSub.FeatureSet()->Lookups().IndexOf(record->Table) : -1);
        out += records + "]";
    }
    // Exclusions belong to the subtable and not to a rule, so they are written once, after the
    // last rule.
    if (aSub.HasExclusions())
        out += " excl(" + ListText(aSub.BackTrackExcl()) + "/" + ListText(aSub.InputExcl()) + "/" +
               ListText(aSub.LookAheadExcl()) + ")";
    return out;
}

} // namespace contexttest
