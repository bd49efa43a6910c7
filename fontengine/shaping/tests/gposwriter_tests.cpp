// Writing positioning subtables: value records, single and pair adjustment formats, shared PairSet
// tables, the size split, mark attachment; written bytes are decoded again by fontTools.
#include "fontengine/layout/readers/tests/readertestutil.h"
#include "fontengine/shaping/tests/fakeoptimizer.h"
#include "fontengine/shaping/tests/gposfixture.h"

#include "fontengine/shaping/cursive.h"
#include "fontengine/shaping/marktoligature.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/shaping/single.h"

#include <iomanip>

using namespace fontengine;
using namespace gpostest;

namespace {

// Builds positioning subtables by hand or takes them from the fixture font, writes them to bytes
// and checks the result at fixed offsets, through fontTools or by reading it back into a second
// subtable. Write and Read both place the subtable at offset 0, so the output of one can go
// straight into the other. Where a test calls PrepareForFontSave, it does so before writing,
// because that step settles the save format or the item order the bytes depend on. Most tests work
// in the fixture font's own feature set, so its lookups, glyph classes and anchor classes are
// already there when a test adds more.
const std::string cFixture = FONTENGINE_SHAPING_DIR "/tests/data/gpos-fixture.ttf";

// Glyph ids in the fixture font. A, T and V are neighbours, so a single class range from gA to gV
// covers the three.
enum : int { gA = 3, gT = 4, gV = 5, gF = 6, gI = 7, gO = 8, gX = 9, gPeriod = 2 };

using readertest::Be16;

// The bytes go through uint8_t because a plain char may be signed, and 0xCE would then fill the
// high byte with ones. The result is signed, so FF CE reads as -50; an offset read this way must
// stay below 0x8000.
int At16(const std::string& aBytes, size_t aAt) {
    return int16_t(uint16_t(uint8_t(aBytes[aAt]) << 8 | uint8_t(aBytes[aAt + 1])));
}

// The optimizer starts at position 0, so offsets in the result count from the subtable's first
// byte, as the callers of At16 assume. The bytes are taken after ProcessAll has run on the same
// stream, not straight after WriteTo.
template <class TSub> std::string Write(TSub& aSub, TOpenTypeFeatureSet& aFeatureSet) {
    foundation::TMemoryStream stream;
    TFakeOptimizer optimizer(&stream, 0, &aFeatureSet);
    aSub.WriteTo(stream, optimizer);
    optimizer.ProcessAll(stream);
    return stream.AsBytes();
}

// What fontTools reads in the subtable bytes; empty without fontTools.
std::string FontToolsDecode(int aLookupType, const std::string& aBytes) {
    std::ostringstream hex;
    // The unsigned loop variable keeps int(c) within 0 to 255; a negative char would print as
    // eight digits. The width is set again for each byte because a stream forgets it after one
    // output, and 0x0A has to come out as 0a.
    for (unsigned char c : aBytes)
        hex << std::hex << std::setw(2) << std::setfill('0') << int(c);
    // Error output is discarded, so a failed run shows up as empty text, which the callers check
    // for before they compare.
    const std::string command = "/usr/bin/python3 " FONTENGINE_SHAPING_DIR "/tests/decode_gpos_subtable.py '" +
                                cFixture + "' " + std::to_string(aLookupType) + " " + hex.str() + " 2>/dev/null";
    const std::string text = testutil::RunShell(command);
    return text;
}

class GposWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font.Load(cFixture)); }
    TOpenTypeFeatureSet& Set() { return *font.FeatureSet; }
    TGlyphClass* Single(int aGlyphId) { return Set().GlyphClasses().ForceByGlyphId(aGlyphId); }
    // The lookup is added to the set, and the tests keep a plain pointer to it and do not delete
    // it.
    TGPOSPairLookup* NewPairLookup() {
        auto* lookup = new TGPOSPairLookup(&Set());
        Set().Lookups().Add(lookup);
        return lookup;
    }
    void Read(TAbstractFeatureSetLookupSub& aSub, const std::string& aBytes) {
        TLayoutReadContext context(Set(), ltGPOS, aBytes);
        aSub.LoadFromTable(context, 0);
    }
    // SetEmpty leaves a layer 0 to write into, with the other fields at 0, so that the record
    // differs from an empty one in its X advance alone.
    static void SetX(TGPOSValueLayers& aLayers, int aXAdvance) {
        aLayers.SetEmpty();
        aLayers.Get(0).Value().SetXAdvance(int16_t(aXAdvance));
    }
    TRealFont font;
};

TEST_F(GposWriter, ValueRecordsWriteTheSetFieldsOnly) {
    foundation::TMemoryStream stream;
    // 0x0005 has two bits set, so the empty record is two 16-bit zeros, 4 bytes.
    TAbstractGPOSLookupSub::WriteEmptyValueRecord(stream, 0x0005);
    EXPECT_EQ(stream.AsBytes(), std::string(4, '\0'));

    TGPOSValueLayers layers(&Set());
    layers.SetEmpty();
    layers.Get(0).Value().SetValues(1, 2, 3, 4);
    TGPOSSingleLookupSub sub(&Set(), nullptr);
    TFakeOptimizer optimizer(&stream, 0, &Set());
    // Each format bit selects one field, lowest bit first: 0x0005 is bits 0 and 2 and takes values
    // 1 and 3, while 0x0008 is bit 3 alone and takes the 4.
    for (auto [format, expected] : {std::pair{0x0005, Be16({1, 3})}, std::pair{0x000F, Be16({1, 2, 3, 4})},
                                    std::pair{0x0008, Be16({4})}}) {
        // A new stream for each format, because AsBytes returns the stream's whole content.
        foundation::TMemoryStream out;
        sub.WriteValueRecord(out, TValueFormats(format), layers, optimizer);
        EXPECT_EQ(out.AsBytes(), expected) << format;
    }
}

// The worked example: A T V in class 1 of two, o and x in classes 1 and 2 of three, values only
// for (1, 1) and (1, 2).
TEST_F(GposWriter, ClassPairsReadAndWriteBackWithTheLargestClassAsClassZero) {
    // The offsets follow from the sizes: 16 bytes of header and 6 records of 2 bytes put the
    // coverage at 28, its 5 words put ClassDef1 at 38, and another 5 put ClassDef2 at 48. Value
    // format 4 with 0 for the second glyph makes a record one word, the first glyph's X advance.
    const std::string bytes = Be16({2, 28, 4, 0, 38, 48, 2, 3}) + // header
                              Be16({0, 0, 0, 0, -50, -30}) +      // records 2 x 3
                              Be16({1, 3, gA, gT, gV}) +          // coverage at 28
                              Be16({2, 1, gA, gV, 1}) +           // ClassDef1 at 38
                              Be16({2, 2, gO, gO, 1, gX, gX, 2}); // ClassDef2 at 48
    auto* lookup = NewPairLookup();
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    Read(*sub, bytes);
    // Of the six records, the three of first class 0 and the one for (1, 0) are zero and make no
    // pair, which leaves -50 and -30.
    ASSERT_EQ(sub->Items().Count(), 2);
    for (TGPOSPair* pair : sub->Items()) {
        EXPECT_EQ(pair->ClassFirst()->Name.rfind("KernClass", 0), 0u) << pair->ClassFirst()->Name;
        EXPECT_EQ(pair->ClassFirst()->Count(), 3);
    }
    EXPECT_EQ(sub->Items()[0]->ValueFirstObsolete().XAdvance(), -50);
    EXPECT_EQ(sub->Items()[1]->ValueFirstObsolete().XAdvance(), -30);

    lookup->PrepareForFontSave();
    EXPECT_EQ(sub->SaveFormat(), plsfClasses);
    const std::string written = Write(*sub, Set());
    EXPECT_EQ(At16(written, 0), 2);
    // A, T and V are the whole coverage, so as class 0 they need no class of their own and the
    // count falls from 2 to 1. The second side keeps 3, since class 0 there stands for the glyphs
    // other than o and x.
    EXPECT_EQ(At16(written, 12), 1) << "Class1Count";
    EXPECT_EQ(At16(written, 14), 3) << "Class2Count";
    // The single row starts right after the 16-byte header, and its leading 0 is the record for
    // second class 0.
    EXPECT_EQ(written.substr(16, 6), Be16({0, -50, -30}));
    const std::string decoded = FontToolsDecode(2, written);
    ASSERT_FALSE(decoded.empty()) << "fontTools decoded nothing";
    EXPECT_EQ(decoded, "pair A o 0,0,-50,0 0,0,0,0\npair A x 0,0,-30,0 0,0,0,0\n"
                       "pair T o 0,0,-50,0 0,0,0,0\npair T x 0,0,-30,0 0,0,0,0\n"
                       "pair V o 0,0,-50,0 0,0,0,0\npair V x 0,0,-30,0 0,0,0,0\n");
}

// The bytes are those of the worked example except for the last word of ClassDef1. A count of 2
// allows classes 0 and 1, so class 2 would index a row behind the records.
TEST_F(GposWriter, ReadingSkipsEmptyRecordsAndRefusesClassValuesBeyondTheCount) {
    // ClassDef1 uses class 2 of a declared count of 2: the subtable stays empty.
    const std::string bytes = Be16({2, 28, 4, 0, 38, 48, 2, 3}) + Be16({0, 0, 0, 0, -50, -30}) +
                              Be16({1, 3, gA, gT, gV}) + Be16({2, 1, gA, gV, 2}) + Be16({2, 2, gO, gO, 1, gX, gX, 2});
    TGPOSPairLookupSub sub(&Set(), nullptr);
    Read(sub, bytes);
    EXPECT_EQ(sub.Items().Count(), 0);
}

TEST_F(GposWriter, IdenticalPairSetsShareOneOffset) {
    auto* lookup = NewPairLookup();
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    // A and T get the same second glyphs with the same values, so their PairSets are equal byte
    // for byte; V differs by its -20.
    for (int first : {gA, gT, gV})
        for (int second : {gO, gX})
            SetX(sub->AddPair(Single(first), Single(second))->LayersFirst(), first == gV ? -20 : -50);
    for (TGPOSPair* pair : sub->Items())
        pair->LayersSecond().SetEmpty();
    lookup->PrepareForFontSave();
    EXPECT_EQ(sub->SaveFormat(), plsfSingle);
    const std::string written = Write(*sub, Set());
    // In pair format 1 the PairSet count stands at byte 8 and the offsets follow in coverage
    // order: A at 10, T at 12, V at 14.
    ASSERT_EQ(At16(written, 8), 3) << "PairSetCount";
    EXPECT_EQ(At16(written, 10), At16(written, 12)) << "A and T share their PairSet";
    EXPECT_NE(At16(written, 10), At16(written, 14));
    const std::string decoded = FontToolsDecode(2, written);
    ASSERT_FALSE(decoded.empty()) << "fontTools decoded nothing";
    EXPECT_EQ(decoded, "pair A o 0,0,-50,0 0,0,0,0\npair A x 0,0,-50,0 0,0,0,0\n"
                       "pair T o 0,0,-50,0 0,0,0,0\npair T x 0,0,-50,0 0,0,0,0\n"
                       "pair V o 0,0,-20,0 0,0,0,0\npair V x 0,0,-20,0 0,0,0,0\n");
}

TEST_F(GposWriter, PairCoverageCountsRunsOfTheFirstGlyphs) {
    auto* lookup = NewPairLookup();
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    TGlyphClass* at = nullptr;
    // A and T form one class and T also starts a pair of its own, so T comes up twice among the
    // first glyphs but must be covered once.
    Set().GlyphClasses().ForceByGlyphIds(TGlyphIdList{GlyphID(gA), GlyphID(gT)}, at);
    sub->AddPair(at, Single(gO));
    sub->AddPair(Single(gT), Single(gX));
    sub->AddPair(Single(gV), Single(gO));
    TGPOSPairCoverage coverage;
    coverage.Build(sub->Items());
    EXPECT_EQ(std::vector<GlyphID>(coverage.begin(), coverage.end()),
              (std::vector<GlyphID>{GlyphID(gA), GlyphID(gT), GlyphID(gV)}));
    EXPECT_EQ(coverage.Counts, (std::vector<int>{1, 2, 1})) << "T ends the first class and starts the second pair";
    // IIndex is the pair and JIndex the place in its first class where a glyph's run begins. T
    // begins in pair 0 at place 1, ahead of its second entry in pair 1, and V begins in pair 2 at
    // place 0.
    EXPECT_EQ(coverage.IIndex, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(coverage.JIndex, (std::vector<int>{0, 1, 0}));
}

TEST_F(GposWriter, OverlappingFirstClassesAreWrittenAsGlyphPairs) {
    auto* lookup = NewPairLookup();
    auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    auto classOf = [&](std::initializer_list<int> aIds) {
        TGlyphClass* cls = nullptr;
        Set().GlyphClasses().ForceByGlyphIds(TGlyphIdList(aIds.begin(), aIds.end()), cls);
        return cls;
    };
    // T is in both first classes. A ClassDef gives a glyph one class, so a single class table
    // could not hold both pairs, and the writer has to fall back to glyph pairs.
    SetX(sub->AddPair(classOf({gA, gT}), classOf({gO, gX}))->LayersFirst(), -40);
    SetX(sub->AddPair(classOf({gT, gV}), classOf({gI}))->LayersFirst(), -10);
    EXPECT_TRUE(sub->OverlappingClasses().IsOverlapping);
    lookup->PrepareForFontSave();
    EXPECT_EQ(sub->SaveFormat(), plsfSingle);
    // The callback replaces the measured size. 100 bytes is far below the limit, so the subtable
    // stays whole and the six pairs below come from one write.
    sub->SplitSubTableMeasured([](TGPOSPairLookupSub&) { return int64_t(100); });
    const std::string written = Write(*sub, Set());
    EXPECT_EQ(At16(written, 0), 1);
    const std::string decoded = FontToolsDecode(2, written);
    ASSERT_FALSE(decoded.empty()) << "fontTools decoded nothing";
    EXPECT_EQ(decoded, "pair A o 0,0,-40,0 0,0,0,0\npair A x 0,0,-40,0 0,0,0,0\n"
                       "pair T i 0,0,-10,0 0,0,0,0\npair T o 0,0,-40,0 0,0,0,0\n"
                       "pair T x 0,0,-40,0 0,0,0,0\npair V i 0,0,-10,0 0,0,0,0\n");
}

// 0xFFFF bytes still fit 16-bit offsets; one byte more splits the subtable behind itself.
TEST_F(GposWriter, SubtablesOverTheOffsetLimitSplit) {
    for (int64_t size : {int64_t(65535), int64_t(65536)}) {
        SCOPED_TRACE(size);
        // Each size gets a lookup of its own, so the parts counted below come from this round's
        // split alone.
        auto* lookup = NewPairLookup();
        auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
        for (int first : {gA, gT, gV, gF, gI})
            for (int second : {gO, gX, gPeriod, gI})
                SetX(sub->AddPair(Single(first), Single(second))->LayersFirst(), -first - second);
        lookup->PrepareForFontSave();
        int calls = 0;
        // Only the first measurement returns the size under test; later ones return 100, so the
        // parts of a split are not split further on account of their size.
        sub->SplitSubTableMeasured([&](TGPOSPairLookupSub&) { return ++calls == 1 ? size : int64_t(100); });
        int total = 0;
        for (auto* part : lookup->SubTables())
            total += part->ItemCount();
        // Splitting must neither lose a pair nor keep one in two parts.
        EXPECT_EQ(total, 20);
        if (size == 65535) {
            EXPECT_EQ(lookup->SubTables().Count(), 1);
        } else {
            ASSERT_GT(lookup->SubTables().Count(), 1);
            // The check starts at 1 because the first part is the original subtable; those split
            // off behind it carry the generated name.
            for (int i = 1; i < lookup->SubTables().Count(); ++i)
                EXPECT_EQ(lookup->SubTables()[i]->Name.rfind("AutoSplit_", 0), 0u);
        }
    }
}

TEST_F(GposWriter, SingleAdjustmentChoosesFormatAndSplitsAtTheRecordLimit) {
    TGPOSSingleLookupSub sub(&Set(), nullptr);
    // The glyphs are added out of order, and A twice, because coverage needs ascending glyphs
    // without repeats. PrepareForFontSave has to bring V, A, T, A to A, T, V.
    for (int id : {gV, gA, gT, gA})
        SetX(sub.AddItem(Single(id))->Layers(), 10);
    sub.Items()[3]->Layers().Get(0).Value().SetXAdvance(99); // a second A: dropped as a duplicate
    sub.PrepareForFontSave();
    ASSERT_EQ(sub.Items().Count(), 3);
    std::string written = Write(sub, Set());
    // The three values are all 10, so one shared value record, format 1, is enough.
    EXPECT_EQ(At16(written, 0), 1);
    TGPOSSingleLookupSub again(&Set(), nullptr);
    Read(again, written);
    ASSERT_EQ(again.Items().Count(), 3);
    for (auto* item : again.Items())
        EXPECT_EQ(item->ValueNoMoreUse().XAdvance(), 10);
    // After the sorting item 1 is T. Its 30 makes the values differ, which takes format 2 with a
    // record for each glyph.
    sub.Items()[1]->Layers().Get(0).Value().SetXAdvance(30);
    written = Write(sub, Set());
    EXPECT_EQ(At16(written, 0), 2);
    const std::string decoded = FontToolsDecode(1, written);
    if (!decoded.empty()) {
        EXPECT_EQ(decoded, "single A 0,0,10,0\nsingle T 0,0,30,0\nsingle V 0,0,10,0\n");
    }

    // Format 0x0004 has one 16-bit field per record. The next test meets the same limit with 40000
    // real values.
    EXPECT_EQ(TGPOSSingleLookupSub::SplitLimit(0x0004), 32757);
}

TEST(GposSingleSplit, FortyThousandValuesBecomeTwoSubtables) {
    TFontContainer font;
    // One more than the values, because glyph 0 takes an id too and the loop runs from 1 to 40000.
    font.SetGlyphCount(40001);
    font.FontMasters().AddDefault();
    TOpenTypeFeatureSet set(&font);
    auto* lookup = new TGPOSSingleLookup(&set);
    set.Lookups().Add(lookup);
    auto* sub = static_cast<TGPOSSingleLookupSub*>(lookup->AddSubTable());
    // The bulk mode encloses the 40000 lookups by glyph id and is ended before the split.
    set.GlyphClasses().BeginFastGlyphId();
    for (int id = 1; id <= 40000; ++id) {
        auto& layers = sub->AddItem(set.GlyphClasses().ForceByGlyphId(id))->Layers();
        layers.SetEmpty();
        // The values run through 1 to 7, so they are not all equal and one shared record cannot
        // replace the list.
        layers.Get(0).Value().SetXAdvance(int16_t(id % 7 + 1));
    }
    set.GlyphClasses().EndFastGlyphId();
    lookup->SplitSubTables();
    ASSERT_EQ(lookup->SubTables().Count(), 2);
    EXPECT_EQ(lookup->SubTables()[0]->ItemCount(), 32757);
    // 40000 - 32757 = 7243 values go to the second subtable.
    EXPECT_EQ(lookup->SubTables()[1]->ItemCount(), 7243);
}

// Anchor classes used as P, Q, P in pair order give two mark classes, P first.
TEST_F(GposWriter, MarkToBaseWritesOneMarkClassPerAnchorClass) {
    // This lookup is not added to the set, so the set's own lookups stay as loaded.
    TGPOSMarkToXXXLookup lookup(&Set());
    auto* sub = static_cast<TGPOSMarkToXXXLookupSub*>(lookup.AddSubTable());
    TAnchorClass* p = Set().AnchorClasses().ForceClass("P");
    TAnchorClass* q = Set().AnchorClasses().ForceClass("Q");
    auto& anchors = Set().Anchors();
    const int marks[] = {11, 12, 13};
    TAnchorClass* classes[] = {p, q, p};
    for (int k = 0; k < 3; ++k) {
        TGlyphClass* cls = Single(marks[k]);
        sub->Marks().Add(cls);
        // A mark needs both calls: the pair says which anchor class the mark belongs to, and the
        // anchor list holds its coordinates.
        sub->Pairs().ForceAnchor(cls, classes[k]);
        anchors.ForceAnchor(&font.Font.Glyph(marks[k]), classes[k], true, 0)->SetCoords(int16_t(-100 - k), 500);
    }
    sub->Bases().Add(Single(gX));
    // The base has an anchor for P and one for Q. The argument false marks them as base anchors,
    // where the marks' own are made with true.
    anchors.ForceAnchor(&font.Font.Glyph(gX), p, false, 0)->SetCoords(250, 700);
    anchors.ForceAnchor(&font.Font.Glyph(gX), q, false, 0)->SetCoords(260, -10);
    const std::string written = Write(*sub, Set());
    // The class count is the fourth word of the header, after the format and the two coverage
    // offsets.
    EXPECT_EQ(At16(written, 6), 2) << "markClassCount";
    const std::string decoded = FontToolsDecode(4, written);
    ASSERT_FALSE(decoded.empty()) << "fontTools decoded nothing";
    // P is met first and becomes class 0, Q class 1. Glyphs 11 and 13, grave and dot below,
    // therefore carry 0, and glyph 12, acute, carries 1.
    EXPECT_EQ(decoded, "base x 0 250 700\nbase x 1 260 -10\nmark acutecomb 1 -101 500\n"
                       "mark dotbelowcomb 0 -102 500\nmark gravecomb 0 -100 500\n");
    // Read back, the subtable attaches as before.
    TGPOSMarkToXXXLookupSub again(&Set(), nullptr);
    Read(again, written);
    EXPECT_EQ(again.Marks().GetTotalGlyphCount(), 3);
    EXPECT_EQ(again.Bases().GetTotalGlyphCount(), 1);
}

// The subtable's classes are numbered in the order its pairs name them, not the model's; read back,
// each mark class gets a new model class named by the model's counter, skipping names it holds.
TEST_F(GposWriter, MarkClassesFollowThePairsAndReadBackAsNewNamedClasses) {
    TAnchorClassList& model = Set().AnchorClasses();
    TAnchorClass* p = model.ForceClass("P");
    TAnchorClass* q = model.ForceClass("Q");
    // The fixture's own tables took the first numbers; the next one is taken by name, as a
    // project may hold it.
    const int next = std::stoi(model.CreateUniqueClass()->Name().substr(7)) + 1;
    model.CreateClass("Anchor_" + std::to_string(next));
    TGPOSMarkToXXXLookup lookup(&Set());
    auto* sub = static_cast<TGPOSMarkToXXXLookupSub*>(lookup.AddSubTable());
    auto& anchors = Set().Anchors();
    const int marks[] = {11, 12};
    // Q is used first although P was created first in the model. Q's anchors (200 and 10) must
    // therefore come out as class 0 and P's (201 and 11) as class 1.
    TAnchorClass* classes[] = {q, p};
    for (int k = 0; k < 2; ++k) {
        TGlyphClass* cls = Single(marks[k]);
        sub->Marks().Add(cls);
        sub->Pairs().ForceAnchor(cls, classes[k]);
        anchors.ForceAnchor(&font.Font.Glyph(marks[k]), classes[k], true, 0)->SetCoords(int16_t(10 + k), 500);
        anchors.ForceAnchor(&font.Font.Glyph(gX), classes[k], false, 0)->SetCoords(int16_t(200 + k), 700);
    }
    sub->Bases().Add(Single(gX));
    const std::string written = Write(*sub, Set());
    const std::string decoded = FontToolsDecode(4, written);
    ASSERT_FALSE(decoded.empty()) << "fontTools decoded nothing";
    EXPECT_EQ(decoded,
              "base x 0 200 700\nbase x 1 201 700\nmark acutecomb 1 11 500\nmark gravecomb 0 10 500\n");

    // Taken after the last class made by hand, so the difference of 2 below counts just the
    // classes that reading creates.
    const int before = model.Count();
    TGPOSMarkToXXXLookupSub again(&Set(), nullptr);
    Read(again, written);
    ASSERT_EQ(model.Count(), before + 2);
    ASSERT_EQ(again.Pairs().Count(), 2);
    TAnchorClass* first = again.Pairs()[0]->AnchorClass();
    TAnchorClass* second = again.Pairs()[1]->AnchorClass();
    // The name with the number next is held already, so the two new classes get next + 1 and next
    // + 2.
    EXPECT_EQ(first->Name(), "Anchor_" + std::to_string(next + 1));
    EXPECT_EQ(second->Name(), "Anchor_" + std::to_string(next + 2));
    // New classes go to the end of the model's list, so the first of them has the old count as its
    // index.
    EXPECT_EQ(model.IndexOf(first), before);
    EXPECT_EQ(anchors.FindAnchor(&font.Font.Glyph(gX), first, false, 0)->XCoord(), 200);
    // Glyph 12 was given P with X = 11. P was written as class 1, so that anchor now belongs to
    // the second new class.
    EXPECT_EQ(anchors.FindAnchor(&font.Font.Glyph(12), second, true, 0)->XCoord(), 11);
    // Writing the read subtable gives the same bytes.
    EXPECT_EQ(Write(again, Set()), written);
}

} // namespace

namespace {

// The project form of each kind gives back an equal subtable.
TEST_F(GposWriter, ProjectStreamsRoundTrip) {
    // The ids are brought up to date once, before the first subtable is saved.
    Set().UpdateIds();
    for (auto* lookup : Set().Lookups()) {
        for (auto* sub : lookup->SubTables()) {
            if (!dynamic_cast<TAbstractGPOSLookupSub*>(sub)) continue;
            SCOPED_TRACE(std::string(sub->ClassName()));
            foundation::TMemoryStream stream;
            sub->SaveToProjectStreamInk14(stream);
            // CreateSubTable makes a subtable of the lookup's kind that the test owns and frees
            // itself, unlike AddSubTable, whose result the tests leave with the lookup.
            std::unique_ptr<TAbstractFeatureSetLookupSub> copy(lookup->CreateSubTable());
            // Saving leaves the position at the end of the stream, so it is set back before
            // loading.
            stream.SetPosition(0);
            copy->LoadFromProjectStreamInk13(stream);
            // Loading has to consume exactly what saving wrote; a difference would put whatever
            // follows in a longer stream out of step.
            EXPECT_EQ(stream.Position(), stream.Size());
            EXPECT_EQ(copy->ItemCount(), sub->ItemCount());
            // Cursive subtables, type 7, are compared by their item count alone.
            if (lookup->GetLookupType() != 7) {
                EXPECT_TRUE(copy->Matches(sub));
            }
        }
    }
}

} // namespace

namespace {

// A copied lookup keeps its subtables' data.
TEST_F(GposWriter, ClonedLookupsKeepTheirItems) {
    Set().UpdateIds();
    // The pointers are copied first because cloning may add to the set's list, and a loop over the
    // list itself could then be invalidated or run into its own copies.
    const std::vector<TAbstractFeatureSetLookup*> originals(Set().Lookups().begin(), Set().Lookups().end());
    for (TAbstractFeatureSetLookup* lookup : originals) {
        if (!lookup->IsGPOS()) continue;
        SCOPED_TRACE(lookup->LookupTypeDescription());
        TAbstractFeatureSetLookup* copy = Set().CloneLookup(lookup);
        ASSERT_NE(copy, nullptr);
        // A fatal check, because the loop below indexes both lists with the same k.
        ASSERT_EQ(copy->SubTables().Count(), lookup->SubTables().Count());
        for (int k = 0; k < lookup->SubTables().Count(); ++k) {
            EXPECT_EQ(copy->SubTables()[k]->ItemCount(), lookup->SubTables()[k]->ItemCount());
            if (lookup->GetLookupType() != 7) {
                EXPECT_TRUE(copy->SubTables()[k]->Matches(lookup->SubTables()[k]));
            }
        }
    }
}

} // namespace

namespace {

TEST_F(GposWriter, CursiveWritesOneRecordPerGlyphWithBothAnchors) {
    TGPOSCursiveLookupSub* sub = nullptr;
    for (auto* lookup : Set().Lookups())
        if (lookup->GetLookupType() == 7) sub = dynamic_cast<TGPOSCursiveLookupSub*>(lookup->SubTables()[0]);
    ASSERT_NE(sub, nullptr);
    const std::string written = Write(*sub, Set());
    // The record count is the third word. Records follow from byte 6, 4 bytes each, entry offset
    // before exit offset, so record k starts at 6 + 4k.
    ASSERT_EQ(At16(written, 4), 3) << "kaf, meem, heh";
    // Records in glyph order: kaf (14) entry and exit, meem (15) both, heh (16) entry only.
    EXPECT_NE(At16(written, 6), 0);
    EXPECT_NE(At16(written, 8), 0);
    EXPECT_NE(At16(written, 10), 0);
    EXPECT_NE(At16(written, 12), 0);
    EXPECT_NE(At16(written, 14), 0);
    // Heh is record 2, at 6 + 4 * 2 = 14. Its exit offset at 16 is 0, the form of a NULL anchor,
    // and the record is still written for its entry.
    EXPECT_EQ(At16(written, 16), 0);
    const int entry = At16(written, 10);
    // Anchor offsets count from the start of the subtable. The six bytes found there are the
    // anchor format 1, X and Y.
    EXPECT_EQ(written.substr(size_t(entry), 6), Be16({1, 400, 220})) << "meem's entry anchor";
    TGPOSCursiveLookupSub again(&Set(), nullptr);
    Read(again, written);
    // The bases are the glyphs with an exit, kaf and meem, and the marks are those with an entry,
    // which is all three.
    EXPECT_EQ(again.Bases().GetTotalGlyphCount(), 2);
    EXPECT_EQ(again.Marks().GetTotalGlyphCount(), 3);
}

TEST_F(GposWriter, MarkToLigatureWritesAnAttachPerLigature) {
    TGPOSMarkToXXXLookupSub* sub = nullptr;
    TAbstractFeatureSetLookup* parent = nullptr;
    for (auto* lookup : Set().Lookups())
        if (lookup->GetLookupType() == 6) {
            // The lookup is kept as well, because its CreateSubTable makes the subtable that reads
            // the bytes back as mark to ligature.
            parent = lookup;
            sub = dynamic_cast<TGPOSMarkToXXXLookupSub*>(lookup->SubTables()[0]);
        }
    ASSERT_NE(sub, nullptr);
    const std::string written = Write(*sub, Set());
    // Offsets are nested here: the ligature array counts from the subtable, while the attach table
    // counts from the ligature array and has to be added to it.
    const int ligatureArray = At16(written, 10);
    ASSERT_EQ(At16(written, ligatureArray), 1) << "f_i";
    const int attach = ligatureArray + At16(written, size_t(ligatureArray) + 2);
    ASSERT_EQ(At16(written, size_t(attach)), 2) << "two components";
    // The second component has no bottom anchor.
    std::vector<int> offsets;
    // Two components with two mark classes each give four anchor offsets, which start behind the
    // 2-byte component count.
    for (int k = 0; k < 4; ++k)
        offsets.push_back(At16(written, size_t(attach) + 2 + 2 * size_t(k)));
    // An offset of 0 stands for a component without an anchor of that class, and the missing
    // bottom anchor is the one such case.
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), 1);
    std::unique_ptr<TAbstractFeatureSetLookupSub> again(parent->CreateSubTable());
    Read(*again, written);
    EXPECT_EQ(again->ItemCount(), sub->ItemCount());
}

} // namespace
