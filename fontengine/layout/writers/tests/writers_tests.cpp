// The save road of the layout model: the sharing optimiser's placement and offset checks, whole
// GSUB/GPOS/GDEF tables of real fonts written back and compared by fontTools, ots-sanitize and
// hb-shape, and the extension lookups of a table over 64 KB.
#include "fontengine/layout/writers/featuresetoptimize.h"
#include "fontengine/layout/writers/featuresetsave.h"
#include "fontengine/layout/writers/optimizer.h"
#include "fontengine/layout/writers/writer.h"
#include "fontengine/layout/writers/writergdef.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/model/lookuptypes.h"
#include "fontengine/layout/readers/tests/readertestutil.h"
#include "fontengine/shaping/basecontext.h"
#include "fontengine/shaping/gsubsimple.h"
#include "fontengine/shaping/gsubsingle.h"
#include "fontengine/shaping/tests/gposfixture.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

using namespace fontengine;

namespace {

// Each test that uses this path first checks that the font exists and skips when it does not, so a
// machine without DejaVu reports skips, not failures.
const std::string cDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Checks the same absolute paths the tests later put into their shell commands. A zero from
// std::system means that Python started and the import succeeded. Callers assert the result after
// the check for the font, so an absent tool fails the test while an absent font, in most of them,
// skips it.
bool HaveTools() {
    return std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") == 0 &&
           std::filesystem::exists("/usr/bin/ots-sanitize") && std::filesystem::exists("/usr/bin/hb-shape");
}

using readertest::Be16;

// Keeps the ids in the order given and does not sort or drop repeats, so callers pass them
// ascending, as a Coverage table needs.
TOpenTypeCoverageTable Coverage(std::initializer_list<int> aIds) {
    TOpenTypeCoverageTable coverage;
    for (int id : aIds)
        coverage.push_back(GlyphID(id));
    return coverage;
}

// A scratch directory for one test. It must outlive every path handed out by File and every stream
// open inside it, because the destructor deletes the whole tree.
struct TTempDir {
    TTempDir() {
        // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
        // place and returns the same buffer.
        char pattern[] = "/tmp/writers-XXXXXX";
        Path = mkdtemp(pattern);
    }
    ~TTempDir() { std::filesystem::remove_all(Path); }
    // Writes aBytes under the directory and returns the path, ready to be put into a shell
    // command. With no bytes it leaves an empty file.
    std::string File(const std::string& aName, const std::string& aBytes = {}) const {
        const std::string path = Path + "/" + aName;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a tool started with the returned path reads the file. Binary mode keeps font
        // bytes unchanged.
        std::ofstream(path, std::ios::binary) << aBytes;
        return path;
    }
    std::string Path;
};

// ---- Sharing optimiser ---------------------------------------------------------------------------

TEST(TableOptimizer, EqualCoveragesAreStoredOnceAndAllFieldsPointThere) {
    foundation::TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    // The position is read before the placeholder is written, so it names the field itself: 0, 2,
    // 4, 6 and 8. The five fields end at 10, which is where the single Coverage lands and what
    // each field then holds.
    for (int i = 0; i < 5; ++i)
        WriteUInt16BE(stream,
                      optimizer.OptStoreCoverage(stream, stream.Position(), cOffset16, Coverage({5, 9, 12})));
    optimizer.ProcessAll(stream);
    const std::string coverage = Be16({1, 3, 5, 9, 12});
    EXPECT_EQ(stream.AsBytes(), Be16({10, 10, 10, 10, 10}) + coverage);
}

TEST(TableOptimizer, ABlockInsideTheTailOfThePreviousOneIsNotWrittenAgain) {
    foundation::TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    // The larger block goes first; the smaller one equals its last bytes.
    TOpenTypeCoverageTable small = Coverage({3});
    WriteUInt16BE(stream, optimizer.OptStoreCoverage(stream, 0, cOffset16, Coverage({1, 2, 7})));
    TOTClassDef tail;
    // The default record gives the words 0000 0000 8000. No tail of the Coverage, whose last words
    // are 0002 0007, equals the start of that, so this pair is the control case: 4 bytes of
    // fields, 10 of Coverage and 6 of VariationIndex.
    WriteUInt16BE(stream, optimizer.OptStoreVariationIndex(stream, 2, cOffset16, TVarValueRecord{}));
    optimizer.ProcessAll(stream);
    // Coverage 1,3,1,2,7 (10 bytes) then VariationIndex 0,0,0x8000: nothing shared, both written.
    EXPECT_EQ(stream.Size(), 4 + 10 + 6);

    foundation::TMemoryStream second;
    TTableOptimizer shared(&second, 0);
    // A coverage of glyph 7 alone is 1,1,7: the bytes 0,1,0,1,0,7 do not occur, but a block whose
    // bytes are the last four of the first one, 0,2,0,7 ... is found inside it.
    WriteUInt16BE(second, shared.OptStoreCoverage(second, 0, cOffset16, Coverage({1, 2, 7})));
    TVarValueRecord record;
    // Outer 2 and inner 7 repeat the last two glyph ids of the Coverage. The Coverage fills bytes
    // 4 to 13, so the VariationIndex starts at 14 - 4 = 10 and adds just its last word, 8000, for
    // 16 bytes in total.
    record.deltaSetOuterIndex = 2;
    record.deltaSetInnerIndex = 7;
    WriteUInt16BE(second, shared.OptStoreVariationIndex(second, 2, cOffset16, record));
    shared.ProcessAll(second);
    // Coverage 0001 0003 0001 0002 0007 at 4; VariationIndex 0002 0007 8000 overlaps its last 4 bytes.
    EXPECT_EQ(second.AsBytes(), Be16({4, 10, 1, 3, 1, 2, 7, 0x8000}));
}

TEST(TableOptimizer, AnOffsetPast16BitsRaisesAndDummyModeWritesItsLowBits) {
    foundation::TMemoryStream stream;
    // ProcessAll appends behind what the stream already holds, so a stream of 65536 bytes puts the
    // table at offset 65536, one more than a 16-bit field can hold.
    stream.SetSize(65536);
    stream.SetPosition(0);
    TTableOptimizer optimizer(&stream, 0);
    // The returned placeholder is dropped on purpose: the field to patch is known by its position,
    // 0, and the check under test runs when its offset is stored.
    optimizer.OptStoreCoverage(stream, 0, cOffset16, Coverage({1}));
    try {
        optimizer.ProcessAll(stream);
        // FAIL records the failure and returns from the test; it does not throw, so the handler
        // below sees only what ProcessAll raised.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TTableOptimizerBase Offset out of ofuint16 bounds (65536)!");
    }

    foundation::TMemoryStream dummy;
    dummy.SetSize(65536);
    TTableOptimizer measure(&dummy, 0);
    measure.OptStoreCoverage(dummy, 0, cOffset16, Coverage({1}));
    // Dummy mode is read when the offsets are stored, so setting it after the store calls but
    // before ProcessAll is early enough.
    measure.SetDummyMode(true);
    measure.ProcessAll(dummy);
    dummy.SetPosition(0);
    // 65536 is 0x10000, whose low 16 bits are 0.
    EXPECT_EQ(ReadUInt16BE(dummy), 0);
}

TEST(TableOptimizer, ForeignStreamsAreRefusedAndAnEmptyOptimizerWritesNothing) {
    foundation::TMemoryStream stream, other;
    TTableOptimizer optimizer(&stream, 0);
    try {
        // The optimiser was built for another stream. A position in this one would be patched in
        // the wrong place later, so the store call raises at once instead of leaving the error to
        // ProcessAll.
        optimizer.OptStoreCoverage(other, 0, cOffset16, Coverage({1}));
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TTableOptimizer.CheckStream Mismatch!");
    }
    // Built without a destination, the optimiser has no stream to compare with and accepts any,
    // which is how subtables are measured.
    TTableOptimizer free;
    EXPECT_NO_THROW(free.OptStoreCoverage(other, 0, cOffset16, Coverage({1})));

    WriteUInt16BE(stream, 0x1234);
    // A position in the middle of the data, neither start nor end, shows that ProcessAll without
    // entries neither seeks nor appends.
    stream.SetPosition(1);
    TTableOptimizer empty(&stream, 0);
    empty.ProcessAll(stream);
    EXPECT_EQ(stream.Size(), 2);
    EXPECT_EQ(stream.Position(), 1);
}

// A font of 20 empty glyphs and its feature set, for the GSUB kinds of the optimiser.
struct TGlyphSet {
    // The glyphs are added before the feature set is built on the font, so ids 0 to 19 exist by
    // the time Glyph asks for them.
    TGlyphSet() {
        for (int g = 0; g < 20; ++g)
            font.AddGlyph(TGlyphType::gtEmpty);
        set = std::make_unique<TOpenTypeFeatureSet>(&font);
    }
    TGlyphClass* Glyph(int aId) { return set->GlyphClasses().ForceByGlyphId(aId); }
    // A ligature item: aComponents -> aLigature.
    std::unique_ptr<TGSUBSimpleItem> Ligature(std::initializer_list<int> aComponents, int aLigature) {
        // Component order matters: OptStoreLigatureSet leaves the first component out of the block
        // and writes the rest in this order.
        auto item = std::make_unique<TGSUBSimpleItem>(set.get());
        for (int id : aComponents)
            item->Input().Add(Glyph(id));
        item->Output().Add(Glyph(aLigature));
        return item;
    }
    TFontContainer font;
    // Declared after the font, so it is destroyed first, while the font it points to still exists.
    // Keep this order.
    std::unique_ptr<TOpenTypeFeatureSet> set;
};

// Reads one big-endian word. The casts through uint8_t matter where char is signed: a byte from
// 0x80 up would otherwise be widened with its sign and spoil the high half. There is no bounds
// check, so aAt + 1 must lie inside the string.
uint16_t WordAt(const std::string& aBytes, size_t aAt) {
    return uint16_t((uint8_t(aBytes[aAt]) << 8) | uint8_t(aBytes[aAt + 1]));
}

TEST(TableOptimizer, ByteEqualLigatureSetsShareOneTableAndTheSecondsLigaturesAreDropped) {
    TGlyphSet glyphs;
    // The two fi items are separate objects with equal content, so a shared set can only come from
    // comparing what is stored, not from comparing item pointers.
    auto fi = glyphs.Ligature({1, 2}, 10), fiAgain = glyphs.Ligature({1, 2}, 10),
         ffi = glyphs.Ligature({1, 1, 2}, 11);
    const std::vector<const TGSUBSimpleItem*> a = {fi.get()}, b = {fiAgain.get()}, c = {ffi.get()};
    foundation::TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    // Each call adds one set entry and one child block per ligature. For b, StoreSet finds the set
    // of a equal, points the new entry at it and discards the child block. The set entry itself
    // stays because its field at position 2 still needs an offset, hence 3 sets + 2 blocks = 5
    // entries.
    for (const auto* items : {&a, &b, &c})
        WriteUInt16BE(stream, optimizer.OptStoreLigatureSet(stream, stream.Position(), cOffset16, *items));
    // Three sets, two ligature blocks: the second set's block went with its sharing.
    EXPECT_EQ(optimizer.Count(), 5);
    optimizer.ProcessAll(stream);
    const std::string bytes = stream.AsBytes();
    EXPECT_EQ(WordAt(bytes, 0), WordAt(bytes, 2));
    EXPECT_NE(WordAt(bytes, 0), WordAt(bytes, 4));
    // Each set: one ligature, whose block holds the ligature glyph, the count, the later components.
    for (auto [field, block] : {std::pair{0, Be16({10, 2, 2})}, std::pair{4, Be16({11, 3, 1, 2})}}) {
        // Ligature offsets count from the start of their set, not from the start of the stream, so
        // the block lies at the set's position plus the word at set + 2. That word is an offset
        // only if the set holds a ligature, which is why the count is asserted first. The stored
        // component count includes the first glyph although the glyph itself is absent: {1, 1, 2}
        // gives count 3, then 1 and 2.
        const size_t set = WordAt(bytes, size_t(field));
        ASSERT_EQ(WordAt(bytes, set), 1);
        EXPECT_EQ(bytes.substr(set + WordAt(bytes, set + 2), block.size()), block);
    }
}

TEST(TableOptimizer, SequencesAlternateSetsAndChainRulesWriteTheirBlocks) {
    TGlyphSet glyphs;
    TGSUBSimpleItem item(glyphs.set.get());
    item.Output().Add(glyphs.Glyph(4));
    item.Output().Add(glyphs.Glyph(9));
    foundation::TMemoryStream sequence, alternates;
    TTableOptimizer first(&sequence, 0), second(&alternates, 0);
    // Both kinds give the same bytes here because each output class holds one glyph. With a class
    // of several glyphs, a Sequence would take its primary glyph alone, while an AlternateSet
    // would list them all and count them.
    WriteUInt16BE(sequence, first.OptStoreSequence(sequence, 0, cOffset16, item));
    WriteUInt16BE(alternates, second.OptStoreAlternateSet(alternates, 0, cOffset16, item));
    first.ProcessAll(sequence);
    second.ProcessAll(alternates);
    EXPECT_EQ(sequence.AsBytes(), Be16({2, 2, 4, 9}));
    EXPECT_EQ(alternates.AsBytes(), Be16({2, 2, 4, 9}));

    // Backtrack 7; input 3, 8; lookahead 5; one record applying lookup 6 at position 1.
    TGSUBSingleLookup lookup(glyphs.set.get());
    // StoreChainRule writes this number as the lookup index of each record, so it has to be set
    // before the rule is stored; here it becomes the final word, 6.
    lookup.SetId234(6);
    TContextRule rule(glyphs.set.get());
    rule.BackTrack().Add(glyphs.Glyph(7));
    rule.Input().Add(glyphs.Glyph(3));
    rule.Input().Add(glyphs.Glyph(8));
    rule.LookAhead().Add(glyphs.Glyph(5));
    rule.SubstTables().Add(&lookup, 1);
    // No stream or destination is needed: StoreChainRule just returns the bytes of the rule and
    // adds no entry.
    TTableOptimizer optimizer;
    // Read in groups: backtrack 1 glyph, 7; input 2 glyphs, 8; lookahead 1 glyph, 5; 1 record,
    // position 1, lookup 6. The input count includes glyph 3, but its id is not written because
    // the input loop starts at the second glyph; the first one is known from the Coverage.
    EXPECT_EQ(optimizer.StoreChainRule(rule, nullptr), Be16({1, 7, 2, 8, 1, 5, 1, 1, 6}));
    // Class form: the numbers of the helper's lists; a class they lack is 0xFFFF.
    TChainedContextFormat2Helper helper;
    // Class 0 goes in first so that the classes of the rules are numbered from 1, as a class's
    // number is its index in the helper's list. Glyph 7 becomes backtrack class 1, and glyphs 3
    // and 8 become input classes 1 and 2.
    helper.BackTrack().Add(glyphs.set->GlyphClasses().Class0());
    helper.BackTrack().Add(glyphs.Glyph(7));
    helper.Input().Add(glyphs.set->GlyphClasses().Class0());
    helper.Input().Add(glyphs.Glyph(3));
    helper.Input().Add(glyphs.Glyph(8));
    // The order must be backtrack, input, lookahead, since StoreChainRule pairs these lists by
    // index with the rule's own three sequences. The lookahead list is left empty, so glyph 5 is
    // not found there; Be16 keeps the low 16 bits of that result without a range check, giving
    // 0xFFFF.
    const TGlyphClassReferenceList* lists[3] = {&helper.BackTrack(), &helper.Input(), &helper.Lookahead()};
    EXPECT_EQ(optimizer.StoreChainRule(rule, lists), Be16({1, 1, 2, 2, 1, 0xFFFF, 1, 1, 6}));
}

TEST(TableOptimizer, EqualChainedRuleSetsOfTwoSubtablesAreStoredOnce) {
    TGlyphSet glyphs;
    TGSUBSingleLookup lookup(glyphs.set.get());
    // Rules from this helper differ in the lookahead glyph alone, so r1 and r2 are distinct
    // objects with equal bytes and r3 differs from them in one word.
    auto makeRule = [&](int aLookahead) {
        auto rule = std::make_unique<TContextRule>(glyphs.set.get());
        rule->Input().Add(glyphs.Glyph(3));
        rule->LookAhead().Add(glyphs.Glyph(aLookahead));
        rule->SubstTables().Add(&lookup, 0);
        return rule;
    };
    auto r1 = makeRule(5), r2 = makeRule(5), r3 = makeRule(6);
    const TRuleList first = {r1.get()}, second = {r2.get()}, other = {r3.get()};
    foundation::TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    for (const TRuleList* rules : {&first, &second, &other})
        WriteUInt16BE(stream,
                      optimizer.OptStoreChainedSequenceRuleSet(stream, stream.Position(), cOffset16, *rules));
    optimizer.ProcessAll(stream);
    const std::string bytes = stream.AsBytes();
    EXPECT_EQ(WordAt(bytes, 0), WordAt(bytes, 2));
    EXPECT_NE(WordAt(bytes, 0), WordAt(bytes, 4));
    const size_t set = WordAt(bytes, 4);
    // Seven words, 14 bytes: no backtrack; input count 1 with no glyph written, since the first is
    // left out; one lookahead glyph, 6; one record at position 0. The last 0 is the lookup number,
    // which this test never sets.
    EXPECT_EQ(bytes.substr(set + WordAt(bytes, set + 2), 14), Be16({0, 1, 1, 6, 1, 0, 0}));
}

// The placement through the index of first bytes (memory streams) chooses as the scan of every
// candidate does (other streams): many small blocks over few glyphs, so that blocks overlap and
// lie inside one another.
TEST(TableOptimizer, IndexedPlacementEqualsTheFullScan) {
    TGlyphSet glyphs;
    std::vector<std::unique_ptr<TGSUBSimpleItem>> items;
    // A fixed seed makes every run store the same blocks, so a difference between the two
    // placements can be reproduced.
    uint32_t seed = 12345;
    auto next = [&](uint32_t aRange) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The result is
        // taken from the high half because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % aRange;
    };
    for (int i = 0; i < 400; ++i) {
        auto& item = items.emplace_back(std::make_unique<TGSUBSimpleItem>(glyphs.set.get()));
        // Every seventh item has exactly one glyph, since next(1) can only be 0; the others have 1
        // to 5. The short blocks are the likeliest to lie wholly inside longer ones.
        const uint32_t count = 1 + next(i % 7 == 0 ? 1 : 5);
        // With three glyphs and lengths 1 to 5 there are 3 + 9 + 27 + 81 + 243 = 363 different
        // sequences, so 400 items must contain repeats as well as partial overlaps.
        for (uint32_t k = 0; k < count; ++k)
            item->Output().Add(glyphs.Glyph(int(next(3))));
    }
    TTempDir dir;
    foundation::TMemoryStream memory;
    // Opened after the directory object is made, so the file is closed before the directory is
    // removed.
    foundation::TFileStream file(dir.Path + "/placed", foundation::fmCreate);
    // The same items go through both kinds of stream, each with an optimiser of its own, because
    // the type of the destination decides which placement runs. Both streams start empty, so their
    // field positions agree as well.
    for (foundation::TStream* stream :
         {static_cast<foundation::TStream*>(&memory), static_cast<foundation::TStream*>(&file)}) {
        TTableOptimizer optimizer(stream, 0);
        for (const auto& item : items)
            WriteUInt16BE(*stream, optimizer.OptStoreSequence(*stream, stream->Position(), cOffset16, *item));
        optimizer.ProcessAll(*stream);
    }
    std::string fromFile(size_t(file.Size()), '\0');
    // Reading begins at the current position, and writing and patching have moved it, so it goes
    // back to the start first.
    file.SetPosition(0);
    file.Read(fromFile.data(), file.Size());
    // The 400 fields take 800 bytes. That leaves an average of 6 bytes per block, the size of a
    // two-glyph Sequence, while the blocks themselves run from 4 to 12 bytes. Without this check
    // the comparison below could pass with nothing shared at all.
    EXPECT_LT(memory.Size(), 800 + 400 * 6) << "blocks share bytes";
    EXPECT_EQ(memory.AsBytes(), fromFile);
}

TEST(TableOptimizer, CountsThatDoNotFitTheirFieldsRaise) {
    TGlyphSet glyphs;
    TGSUBSimpleItem item(glyphs.set.get());
    // 0x10000 is one more than the largest 16-bit count. The same class is added each time, which
    // works because the output list keeps repeats.
    for (int i = 0; i < 0x10000; ++i)
        item.Output().Add(glyphs.Glyph(1));
    foundation::TMemoryStream stream;
    TTableOptimizer optimizer(&stream, 0);
    try {
        // The count is the first word appended, so Append16 raises while the block is still being
        // built and no entry is added to the optimiser.
        optimizer.OptStoreSequence(stream, 0, cOffset16, item);
        FAIL() << "no error";
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(), "Sequence glyph count (65536) does not fit in 16 bits");
    }
}

TEST(TableOptimizer, InternalTagsAreThoseOfTheEditor) {
    // Of these tags, the accepted ones start with a lower-case z and end in two digits, with a
    // digit or a letter between. A letter in third place, another first letter or a capital Z
    // makes the tag an ordinary one.
    for (auto [tag, internal] : std::vector<std::pair<const char*, bool>>{
             {"z012", true}, {"zz99", true}, {"z1a2", false}, {"y012", false}, {"Z012", false}})
        EXPECT_EQ(IsInternalTag(TOpenTypeFeatureTagRec(tag).Tag), internal) << tag;
}

// ---- Anchor classes ------------------------------------------------------------------------------

// Twelve base glyphs carry class B; some of them carry class A at the same place; some marks
// (the first mapped from U+0301) carry B on the mark side.
struct TAnchorCase {
    // Marks take glyphs 13 upward in a font of 20, so MarksWithB can be 7 at most. The first of
    // them is the glyph of U+0301, so any value above 0 puts B on the mark that names it.
    int BaseMatches, MarksWithB;
    bool DifferentPlace, Merged;
    const char* NameOfB;
};

TEST(AnchorClassMerging, AClassMergesWhenItCoincidesOnATenthOfTheOthersGlyphs) {
    // The glyph of U+0301 carrying B names it "top", merged or not.
    const TAnchorCase cases[] = {{1, 5, false, false, "top"},
                                 {2, 5, false, true, "top"},
                                 {1, 0, false, true, "B"},
                                 {2, 5, true, false, "top"}};
    // One coinciding glyph is enough when B sits on 12 glyphs, but not when 5 marks raise that to
    // 17; two of 17 are enough again. The last case also has two glyphs in common, but on one of
    // them the anchors lie apart, and that prevents the merge.
    for (const TAnchorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.BaseMatches << " " << c.MarksWithB << " " << c.DifferentPlace);
        TFontContainer font;
        for (int g = 0; g < 20; ++g)
            font.AddGlyph(TGlyphType::gtEmpty);
        font.AddCharacter(0x0301, 13);
        TOpenTypeFeatureSet set(&font);
        TAnchorClass* a = set.AnchorClasses().ForceClass("A");
        TAnchorClass* b = set.AnchorClasses().ForceClass("B");
        TGlyphAnchors& anchors = set.Anchors();
        // Each base gets its own x coordinate, so the anchors of A and B agree only on the same
        // glyph and only where A repeats that glyph's value.
        for (int g = 1; g <= 12; ++g)
            anchors.ForceAnchor(&font.Glyph(g), b, false, 0)->SetCoords(int16_t(10 * g), 500);
        // Puts A exactly where B is on the first BaseMatches glyphs. With DifferentPlace, glyph 1
        // is off by a single unit, x 11 instead of 10, so near agreement must not count as
        // agreement.
        for (int g = 1; g <= c.BaseMatches; ++g)
            anchors.ForceAnchor(&font.Glyph(g), a, false, 0)
                ->SetCoords(int16_t(10 * g + (c.DifferentPlace && g == 1 ? 1 : 0)), 500);
        for (int m = 0; m < c.MarksWithB; ++m)
            anchors.ForceAnchor(&font.Glyph(13 + m), b, true, 0)->SetCoords(0, 450);
        TOpenTypeFeatureSetOptimizer(&set).MergeAnchorClasses();
        EXPECT_EQ(set.AnchorClasses().Count(), c.Merged ? 1 : 2);
        // B was created second, so it is the last class when both remain and the sole one after a
        // merge. The merge must keep the object b itself, since its pointer is used again below.
        TAnchorClass* survivor = set.AnchorClasses().Get(set.AnchorClasses().Count() - 1);
        EXPECT_EQ(survivor, b);
        EXPECT_EQ(survivor->Name(), c.NameOfB);
        if (c.Merged) {
            EXPECT_NE(anchors.Anchors(&font.Glyph(1), b, false), nullptr);
        }
    }
}

TEST(AnchorClassMerging, ClassesAreNamedAfterTheMarksThatUseThem) {
    TFontContainer font;
    for (int g = 0; g < 4; ++g)
        font.AddGlyph(TGlyphType::gtEmpty);
    // Glyphs 1 and 2 get characters and glyph 3 gets none, so the class on glyph 3 has nothing to
    // be named after and keeps its name. Each class sits on a glyph of its own, so no two of them
    // coincide.
    font.AddCharacter(0x0315, 1);
    font.AddCharacter(0x0654, 2);
    TOpenTypeFeatureSet set(&font);
    TAnchorClass* slovak = set.AnchorClasses().ForceClass("one");
    TAnchorClass* arabic = set.AnchorClasses().ForceClass("two");
    TAnchorClass* unused = set.AnchorClasses().ForceClass("three");
    set.Anchors().ForceAnchor(&font.Glyph(1), slovak, true, 0)->SetCoords(0, 1);
    set.Anchors().ForceAnchor(&font.Glyph(2), arabic, true, 0)->SetCoords(0, 2);
    set.Anchors().ForceAnchor(&font.Glyph(3), unused, true, 0)->SetCoords(0, 3);
    TOpenTypeFeatureSetOptimizer(&set).MergeAnchorClasses();
    EXPECT_EQ(slovak->Name(), "caronslovak");
    EXPECT_EQ(arabic->Name(), "top-arab");
    EXPECT_EQ(unused->Name(), "three");
}

// ---- Whole tables --------------------------------------------------------------------------------

// A feature set of one table only: the lookups of the other table are deleted after reading.
std::unique_ptr<gpostest::TRealFont> LoadOneTable(const std::string& aPath, bool aGPOS) {
    // Loads the font afresh on each call, because the lookups deleted below are gone from that
    // feature set for good. Returns null when loading fails, which callers must test.
    auto font = std::make_unique<gpostest::TRealFont>();
    if (!font->Load(aPath)) return nullptr;
    auto& set = *font->FeatureSet;
    // Counts down because deleting a lookup moves the later ones to lower indices; counting up
    // would pass over the one after each deletion.
    for (int i = set.Lookups().Count() - 1; i >= 0; --i)
        if (set.Lookups()[i]->IsGPOS() != aGPOS) set.DeleteLookup(set.Lookups()[i]);
    return font;
}

// GSUB or GPOS is not chosen here: it follows from the lookups in the set, so the set must hold
// those of one table, as LoadOneTable leaves it. aGDEF asks for the GDEF of the same set instead.
std::string Save(TOpenTypeFeatureSet& aSet, bool aGDEF = false) {
    foundation::TMemoryStream stream;
    if (aGDEF)
        SaveToFontGDEFStream(aSet, stream);
    else
        SaveToFontStream(aSet, stream);
    return stream.AsBytes();
}

// The parameter is a font path and a text. Each line of the text is shaped in a run of its own.
class RealFontRoundTrip : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(RealFontRoundTrip, RewrittenTablesSanitizeAndShapeAlike) {
    const auto& [path, text] = GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    ASSERT_TRUE(HaveTools()) << "fontTools, ots-sanitize or hb-shape is missing";
    auto gsub = LoadOneTable(path, false);
    auto gpos = LoadOneTable(path, true);
    ASSERT_TRUE(gsub && gpos);
    TTempDir dir;
    const std::string gsubBytes = Save(*gsub->FeatureSet), gposBytes = Save(*gpos->FeatureSet);
    // GDEF is written from the GPOS set, after that set's GPOS table has been saved.
    const std::string gdefBytes = Save(*gpos->FeatureSet, true);
    const std::string out = dir.Path + "/rewritten.ttf";
    // The word "spliced" is echoed only if the script exits with 0, and error output is folded in
    // so that a failure message shows the reason. The table files are written while this string is
    // being built, so they exist before the command runs.
    const std::string splice = testutil::RunShell(
        "/usr/bin/python3 " FONTENGINE_LAYOUT_WRITERS_DIR "/tests/splice_tables.py '" + path + "' " + out +
        " GSUB=" + dir.File("GSUB", gsubBytes) + " GPOS=" + dir.File("GPOS", gposBytes) +
        " GDEF=" + dir.File("GDEF", gdefBytes) + " 2>&1 && echo spliced");
    ASSERT_NE(splice.find("spliced"), std::string::npos) << splice;
    // The sanitised font is thrown away; only the verdict counts. RunShell hands back text, so the
    // exit status is echoed into it to be searched for.
    const std::string ots =
        testutil::RunShell("/usr/bin/ots-sanitize " + out + " /dev/null 2>&1; echo rc=$?");
    EXPECT_NE(ots.find("rc=0"), std::string::npos) << ots;
    std::ifstream lines(dir.File("text", text));
    for (std::string line; std::getline(lines, line);) {
        // Glyph ids are printed in place of names, so the comparison does not depend on glyph
        // names. Each line is passed in single quotes, so the texts must not contain an
        // apostrophe.
        const std::string shape = "/usr/bin/hb-shape --no-glyph-names ";
        const std::string original = testutil::RunShell(shape + "'" + path + "' '" + line + "'");
        // If hb-shape failed on both fonts, two empty outputs would compare equal; this check
        // rules that out.
        EXPECT_FALSE(original.empty());
        EXPECT_EQ(testutil::RunShell(shape + out + " '" + line + "'"), original) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, RealFontRoundTrip,
    ::testing::Values(
        std::pair{cDejaVu,
                  std::string("office affluent fjord\nAVATAR Tr. Wa Yo\ne\u0301 a\u0323\u0301 n\u0303\n"
                              "\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645\n")},
        std::pair{
            std::string("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf"),
            std::string("\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u0670\u0647\u0650\n"
                        "\u0644\u0627 \u0643\u062A\u0627\u0628\n")},
        // Context lookups, and languages that list their default language's features again.
        std::pair{std::string("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf"),
                  std::string("\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F "
                              "\u0939\u093F\u0928\u094D\u0926\u0940\n"
                              "\u0936\u094D\u0930\u0940 \u0926\u094D\u0935\u093E\u0930 "
                              "\u0930\u094D\u0915 \u0915\u0943\u0937\u094D\u0923\n")},
        // A GSUB table of 47 KB, most of it shared tables behind the subtables.
        std::pair{std::string("/usr/share/fonts/truetype/noto/NotoSansMyanmar-Regular.ttf"),
                  std::string(
                      "\u1019\u103C\u1014\u103A\u1019\u102C \u1000\u103B\u1031\u1038\u1007\u1030\u1038\n"
                      "\u101E\u1004\u103A\u1039\u1000\u103C\u1014\u103A \u1014\u1031\u102C\u1000\u103A\n")}));

// The writers' tables are no larger than fontTools' compilation of the lookups it reads from the
// font, but for what the writers' own layout costs where fontTools' differs (context lookups
// written as chained ones, MarkArrays inline; compare_sizes.py counts it). Per lookup type, our
// bytes of each lookup staged alone are printed beside the script's.
class RealFontSizes : public ::testing::TestWithParam<std::string> {};

TEST_P(RealFontSizes, WrittenTablesAreNoLargerThanFontToolsCompile) {
    const std::string& path = GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    ASSERT_TRUE(HaveTools()) << "fontTools, ots-sanitize or hb-shape is missing";
    TTempDir dir;
    std::string args;
    // The font is loaded again for each table, since LoadOneTable removes the lookups of the other
    // one.
    for (bool gpos : {false, true}) {
        auto font = LoadOneTable(path, gpos);
        ASSERT_TRUE(font);
        TOpenTypeFeatureSetWriter writer(font->FeatureSet);
        foundation::TMemoryStream stream;
        writer.SaveToStream(stream);
        std::map<int, int64_t> sizes;
        // A lookup marked as a duplicate is left out of the sums, because it shares the table of
        // an equal lookup and adds none of its own.
        for (const auto& staged : writer.Helper().Items())
            if (!staged->fDupe)
                sizes[OpenTypeLookupTypeNumber(staged->Lookup()->GetLookupType())] +=
                    staged->fSize + staged->fOptiSize;
        const char* tag = gpos ? "GPOS" : "GSUB";
        // These sums are printed for comparison by eye and nothing checks them; the exit status of
        // the script decides the test.
        for (auto [type, size] : sizes)
            std::printf("%s type %d staged alone: %lld\n", tag, type, (long long)size);
        // Each piece begins with a space, so the pieces can be appended directly after the quoted
        // font path.
        args += std::string(" ") + tag + "=" + dir.File(tag, stream.AsBytes());
    }
    const std::string compared =
        testutil::RunShell("/usr/bin/python3 " FONTENGINE_LAYOUT_WRITERS_DIR "/tests/compare_sizes.py '" +
                           path + "'" + args + " 2>&1; echo rc=$?");
    std::printf("%s", compared.c_str());
    EXPECT_NE(compared.find("rc=0"), std::string::npos) << compared;
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealFontSizes,
                         ::testing::Values(cDejaVu,
                                           "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                                           "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf"));

// Variable fonts: anchors, carets and positioning values that vary are written with their
// variations, and the font shapes alike before and after at five locations.
class VariableRoundTrip : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(VariableRoundTrip, RewrittenTablesShapeAlikeAtEveryLocation) {
    const auto& [path, text] = GetParam();
    // Unlike in the tests above, an absent font fails here instead of skipping.
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
    ASSERT_TRUE(HaveTools()) << "fontTools, ots-sanitize or hb-shape is missing";
    auto gsub = LoadOneTable(path, false);
    auto gpos = LoadOneTable(path, true);
    ASSERT_TRUE(gsub && gpos);
    // A font without variations would shape the same at every location and prove nothing, so the
    // premise is checked first.
    ASSERT_TRUE(gpos->Font.IsVariable());
    TTempDir dir;
    const std::string gsubBytes = Save(*gsub->FeatureSet), gposBytes = Save(*gpos->FeatureSet);
    // GDEF last: its variation store holds what GPOS stored.
    const std::string gdefBytes = Save(*gpos->FeatureSet, true);
    const std::string out = dir.Path + "/rewritten.ttf";
    const std::string splice = testutil::RunShell(
        "/usr/bin/python3 " FONTENGINE_LAYOUT_WRITERS_DIR "/tests/splice_tables.py '" + path + "' " + out +
        " GSUB=" + dir.File("GSUB", gsubBytes) + " GPOS=" + dir.File("GPOS", gposBytes) +
        " GDEF=" + dir.File("GDEF", gdefBytes) + " 2>&1 && echo spliced");
    ASSERT_NE(splice.find("spliced"), std::string::npos) << splice;
    const std::string ots =
        testutil::RunShell("/usr/bin/ots-sanitize " + out + " /dev/null 2>&1; echo rc=$?");
    EXPECT_NE(ots.find("rc=0"), std::string::npos) << ots;
    const std::string shaped =
        testutil::RunShell("/usr/bin/python3 " FONTENGINE_LAYOUT_WRITERS_DIR "/tests/variable_shaping.py '" +
                           path + "' " + out + " " + dir.File("text", text) + " 2>&1; echo rc=$?");
    // The search text joins the script's closing count to its exit status, so a count of zero
    // followed by a failing exit does not pass.
    EXPECT_NE(shaped.find("0 differences\nrc=0"), std::string::npos) << shaped;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, VariableRoundTrip,
    ::testing::Values(
        // Mark anchors to bases and ligatures, and ligature carets, varying on two axes.
        std::pair{std::string(FONTENGINE_LAYOUT_WRITERS_DIR "/tests/data/var-anchors.ttf"),
                  std::string("a\u0301 a\u0323 fi\u0301 a\u0301\u0323\n")},
        std::pair{std::string("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"),
                  std::string("AVATAR Tr. Wa Yo office\nta\u0301 e\u0323\u0302 \u00C5ngstr\u00F6m\n")}));

TEST(GdefWriter, AFontWithGlyphClassesOnlyGetsTheShortHeader) {
    if (!std::filesystem::exists(cDejaVu)) GTEST_SKIP();
    auto font = LoadOneTable(cDejaVu, true);
    ASSERT_TRUE(font);
    // Both lists are emptied before saving so that the table needs neither a MarkAttachClassDef
    // nor mark glyph sets. The latter would call for GDEF version 1.2, whose header is 14 bytes;
    // version 1.0 has 12, and so GlyphClassDef starts at 12.
    font->FeatureSet->AttachClasses().Clear();
    font->FeatureSet->FilterClasses().Clear();
    const std::string gdef = Save(*font->FeatureSet, true);
    // Asserted, not just expected, because the header fields read below need all 12 bytes.
    ASSERT_GE(gdef.size(), 12u);
    EXPECT_EQ(gdef.substr(0, 4), Be16({1, 0}));
    EXPECT_EQ(gdef.substr(4, 2), Be16({12})) << "GlyphClassDef right after the header";
    EXPECT_EQ(gdef.substr(6, 2), Be16({0})) << "no AttachList";
    EXPECT_EQ(gdef.substr(10, 2), Be16({0})) << "no MarkAttachClassDef";
}

// Lookups of many single substitutions, each about 12 KB, under one feature.
class LargeTable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(cDejaVu)) GTEST_SKIP();
        ASSERT_TRUE(font.Load(cDejaVu));
        // A new, empty feature set is built on the loaded font in place of the font's own, so the
        // saved table holds just the lookups a test adds.
        set = std::make_unique<TOpenTypeFeatureSet>(&font.Font);
        feature = set->AddFeature(TOpenTypeFeatureTagRec("salt"), false);
        TOpenTypeFeatureScript* script = set->AddScript(TOpenTypeScriptTag("latn"));
        // Registers the feature under the default language of latn, so each lookup added later can
        // be reached from script to language to feature.
        set->AddLanguage(script, TOpenTypeFeatureLanguage::DefaultLanguageTag())->Features().Add(feature);
    }
    // Adds a lookup of aSubTables identical subtables with aCount pairs each, pair i mapping glyph
    // aFirst + 2i to glyph 6000 - i. AddLookup(1, 3) gives 1>6000, 3>5999 and 5>5998.
    TGSUBSingleLookup* AddLookup(int aFirst, int aCount, int aSubTables = 1) {
        auto* lookup = new TGSUBSingleLookup(set.get());
        set->Lookups().Add(lookup);
        feature->Lookups().Add(lookup);
        for (int s = 0; s < aSubTables; ++s) {
            auto* sub = static_cast<TGSUBSingleLookupSub*>(lookup->AddSubTable());
            for (int i = 0; i < aCount; ++i) {
                auto* item = new TGSUBSimpleItem(set.get());
                // The step of 2 leaves a gap after every input glyph, so no Coverage range can
                // span more than one. The distance from input to output, 6000 - aFirst - 3i,
                // changes with every pair, so a longer subtable cannot shrink to a single delta
                // either.
                item->Input().Add(set->GlyphClasses().ForceByGlyphId(aFirst + 2 * i));
                item->Output().Add(set->GlyphClasses().ForceByGlyphId(6000 - i));
                sub->Items().Add(item);
            }
        }
        return lookup;
    }
    gpostest::TRealFont font;
    // Declared after the font it is built on, so it is destroyed before it.
    std::unique_ptr<TOpenTypeFeatureSet> set;
    TOpenTypeFeature* feature = nullptr;
};

TEST_F(LargeTable, ATableOver64KBMovesTheLargestLookupsIntoExtensions) {
    AddLookup(1, 10);
    // Each pair needs at least 2 bytes of Coverage and 2 of substitute, so seven lookups of 2500
    // pairs come to 70,000 bytes or more, past what 16-bit offsets reach. The starts 100 to 106
    // differ, so no two of these lookups are equal and merge.
    for (int i = 0; i < 7; ++i)
        AddLookup(100 + i, 2500);
    AddLookup(3, 10);
    TOpenTypeFeatureSetWriter writer(set.get());
    foundation::TMemoryStream stream;
    writer.SaveToStream(stream);
    int extended = 0;
    for (const auto& staged : writer.Helper().Items())
        extended += staged->Extended();
    EXPECT_GT(extended, 0);
    EXPECT_FALSE(writer.Helper().Items().front()->Extended()) << "small lookups stay in the 16-bit area";
    EXPECT_FALSE(writer.Helper().Items().back()->Extended());
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null"), 0) << "fontTools is missing";
    TTempDir dir;
    const std::string text =
        testutil::RunShell("/usr/bin/python3 " FONTENGINE_LAYOUT_WRITERS_DIR "/tests/describe_layout.py '" +
                           cDejaVu + "' GSUB " + dir.File("GSUB", stream.AsBytes()) + " 2>&1");
    std::istringstream lines(text);
    std::string line;
    int seenExtensions = 0;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    // The script prints two lines per lookup, a summary and its first pairs, so nine lookups give
    // 18 lines. The loop below therefore steps by two over the summaries, where 7 is the GSUB
    // extension type and 1 single substitution.
    ASSERT_EQ(all.size(), 18u) << text;
    for (size_t i = 0; i < all.size(); i += 2)
        if (all[i] == "7 1 1")
            ++seenExtensions;
        else
            EXPECT_EQ(all[i], "1 0 1") << text;
    EXPECT_EQ(seenExtensions, extended);
    EXPECT_EQ(all[1], "1>6000 3>5999 5>5998");
    EXPECT_EQ(all[5], "101>6000 103>5999 105>5998") << "an extension body decodes to its pairs";
}

TEST_F(LargeTable, LookupTablesThemselvesOver64KBReportTheOverrun) {
    // 6 + 2 × 34997 = 70000 bytes of Lookup tables: (70000 / 65535 − 1) × 20 = 1.36, so 5 percent.
    AddLookup(1, 1, 34997);
    // Extensions cannot help here: they move subtable bodies out of reach of the 16-bit limit, but
    // the Lookup table keeps one offset per subtable, and those offsets alone exceed it. So the
    // save has to raise.
    try {
        Save(*set);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "The font contains too many OpenType features. Try to reduce the number of lookups, "
                     "subtables, and rules by 5 percent.");
    }
}

TEST_F(LargeTable, EqualLookupsShareOneLookupTable) {
    AddLookup(1, 3);
    AddLookup(1, 3);
    const std::string gsub = Save(*set);
    // LookupList at the header's third offset; its two lookup offsets are equal.
    const size_t lookupList = (uint8_t(gsub[8]) << 8) | uint8_t(gsub[9]);
    // The count stays 2: both lookups keep their index, so references to them by number remain
    // valid, and only the table behind the two offsets is shared.
    EXPECT_EQ(gsub.substr(lookupList, 2), Be16({2}));
    EXPECT_EQ(gsub.substr(lookupList + 2, 2), gsub.substr(lookupList + 4, 2));
}

} // namespace
