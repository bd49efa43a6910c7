// Coverage and ClassDef tables: the format choice and the bytes, checked against fontTools'
// compiler; the readers' edge cases and their bounds on crafted data.
#include "layouttestutil.h"

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/coverage.h"
#include "foundation/testing/fuzzreplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace fontengine;
using layouttest::Bytes;
using layouttest::ExceptionMessage;
using layouttest::Hex;

namespace {

// Returns the raw table image, so that tests can check its size, its format byte and its content.
std::string Written(const TOpenTypeCoverageTable& aCoverage) {
    foundation::TMemoryStream out;
    aCoverage.SaveToStream(out);
    return out.AsBytes();
}

// Takes a non-const reference because saving sorts the glyphs of each class in place.
std::string Written(TOTClassDef& aClassDef) {
    foundation::TMemoryStream out;
    aClassDef.SaveToStream(out);
    return out.AsBytes();
}

// Exceptions of the reader pass through to the caller.
TOpenTypeCoverageTable Read(const std::string& aBytes) {
    foundation::TMemoryStream in(aBytes);
    TOpenTypeCoverageTable coverage;
    coverage.LoadFromStream(in);
    return coverage;
}

// The same space-separated form in which fontTools' answers arrive, so that both can be compared
// as text.
std::string Joined(const TGlyphIdList& aIds) {
    std::string out;
    for (GlyphID id : aIds)
        out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
}

// A glyph list with the format the writer must choose and the size of the whole table in bytes.
struct TCoverageCase {
    std::vector<GlyphID> Ids;
    int Format;
    size_t Size;
};

// Format 1 takes 4 bytes plus 2 per glyph, format 2 takes 4 plus 6 per range. The twelve ids
// 10..20 and 30 would need 28 bytes in format 1, but their two ranges need 16.
const std::vector<TCoverageCase> cCoverageCases = {
    {{}, 2, 4},                                                           // both images 4 bytes
    {{5, 6, 7}, 2, 10},                                                   // a tie goes to format 2
    {{5, 7}, 1, 8},                                                       //
    {{5, 5}, 1, 8},                                                       // not two ranges 5..5
    {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30}, 2, 16},            // second range starts at 11
    {{1, 2, 3, 4, 9, 10, 11, 12, 40, 41, 42, 43, 44, 45, 46, 47}, 2, 22}, //
    {{3, 9, 27, 81, 243}, 1, 14},                                         //
};

} // namespace

// Each case sends two requests, one for fontTools' own compilation and one for its reading of our
// bytes. The answers to case i are therefore at 2 * i and 2 * i + 1.
TEST(CoverageTable, WritesTheShorterFormatWithFontToolsBytes) {
    std::vector<std::string> requests;
    for (const auto& c : cCoverageCases) {
        std::string request = "coverage";
        for (GlyphID id : c.Ids)
            request += " " + std::to_string(id);
        requests.push_back(request);
        TOpenTypeCoverageTable coverage;
        coverage.assign(c.Ids.begin(), c.Ids.end());
        requests.push_back("readcoverage " + Hex(Written(coverage)));
    }
    const auto answers = layouttest::AskFontTools(requests);
    // This check has to stop the test, because the loop below indexes the answers without looking
    // at their number.
    ASSERT_EQ(answers.size(), requests.size()) << "fontTools did not answer";
    for (size_t i = 0; i < cCoverageCases.size(); ++i) {
        const auto& c = cCoverageCases[i];
        TOpenTypeCoverageTable coverage;
        coverage.assign(c.Ids.begin(), c.Ids.end());
        const std::string bytes = Written(coverage);
        SCOPED_TRACE(Joined(coverage));
        EXPECT_EQ(bytes.size(), c.Size);
        // The format is a big-endian word, so its low half is byte 1.
        EXPECT_EQ(uint8_t(bytes[1]), c.Format);
        EXPECT_EQ(Joined(Read(bytes)), Joined(coverage));
        EXPECT_EQ(answers[2 * i + 1], Joined(coverage)) << "fontTools reads our table differently";
        // fontTools keeps format 1 on a tie; where the sizes differ the bytes must be the same.
        rangelist::TCoverageRangeList list;
        list.Assign(coverage);
        // Both formats share a 4-byte head, so only 6 per range against 2 per glyph is compared.
        // For 5 6 7 both sides are 6, and the byte comparison is skipped.
        if (!c.Ids.empty() && 6 * size_t(list.Count()) != 2 * c.Ids.size()) {
            EXPECT_EQ(Hex(bytes), answers[2 * i]);
        }
    }
}

// The reader keeps the order of the table: it neither sorts the ranges nor drops a repeated id.
TEST(CoverageTable, ReadsStoredOrderAndSkipsBackwardRanges) {
    // Ranges 30..31, 20..10 (adds nothing), 10..10.
    EXPECT_EQ(Joined(Read(Bytes({0, 2, 0, 3, 0, 30, 0, 31, 0, 0, 0, 20, 0, 10, 0, 2, 0, 10, 0, 10, 0, 2}))),
              "30 31 10");
    EXPECT_EQ(Joined(Read(Bytes({0, 1, 0, 2, 0, 5, 0, 5}))), "5 5");
}

// With StartWithSecond the stored count includes a first glyph that is not in the data, so a count
// of 3 is followed by two ids. Counts of 1 and 0 both mean that nothing follows; 0 must not be
// reduced below zero. The streams start at the count, without a format word.
TEST(CoverageTable, ImpliedFirstGlyphOfAnInputSequence) {
    struct {
        std::string Bytes;
        bool StartWithSecond;
        std::string Ids;
    } cases[] = {
        {Bytes({0, 3, 0, 7, 0, 8}), true, "7 8"},
        {Bytes({0, 1}), true, ""},
        {Bytes({0, 0}), true, ""},
        {Bytes({0, 2, 0, 7, 0, 8}), false, "7 8"},
    };
    for (const auto& c : cases) {
        foundation::TMemoryStream in(c.Bytes);
        TOpenTypeCoverageTable coverage;
        coverage.push_back(1); // appended to, not emptied
        coverage.LoadFromStreamFormat1(in, c.StartWithSecond);
        // The expected text begins with the 1 that was in the list before the load.
        EXPECT_EQ(Joined(coverage), "1" + std::string(c.Ids.empty() ? "" : " ") + c.Ids);
    }
}

// The message is compared too, so that each table is known to fail for the reason it was built
// for. The last one would list 2 * 65536 glyphs from a mere 16 bytes.
TEST(CoverageTable, BadTablesRaiseTheReaderException) {
    struct {
        const char* What;
        std::string Bytes;
        const char* Message;
    } cases[] = {
        {"format 3", Bytes({0, 3, 0, 0}), "Unsupported Coverage table format"},
        {"no format word", "", "Unsupported Coverage table format"},
        {"ids cut short", Bytes({0, 1, 0, 3, 0, 1, 0, 2}), "Coverage table exceeds its table data"},
        {"65535 ranges in 10 bytes", Bytes({0, 2, 0xFF, 0xFF, 0, 1, 0, 2, 0, 0}),
         "Coverage table exceeds its table data"},
        {"two ranges of every glyph", Bytes({0, 2, 0, 2, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}),
         "Coverage table lists too many glyphs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        foundation::TMemoryStream in(c.Bytes);
        TOpenTypeCoverageTable coverage;
        try {
            coverage.LoadFromStream(in);
            // Reached when the load returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const EOTLFTableReaderException& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    // One range of every glyph id is a valid table.
    EXPECT_EQ(Read(Bytes({0, 2, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0})).size(), 65536u);
}

TEST(CoverageTable, MoreEntriesThanACountHoldsRaiseOnWrite) {
    TOpenTypeCoverageTable coverage;
    // A count is a 16-bit word and ends at 65535. Repeating one id gives as many ranges as
    // entries, so format 2 offers no way out either.
    coverage.assign(65536, 1);
    foundation::TMemoryStream out;
    EXPECT_THROW(coverage.SaveToStream(out), FontException);
    // The refusal must come before the first byte, leaving no partial table behind.
    EXPECT_EQ(out.Size(), 0);
}

// AddUnique appends in call order and does not sort, hence "4 2" until SortByGlyphIndex is called.
TEST(CoverageTable, AddUniqueKeepsOneEntry) {
    TOpenTypeCoverageTable coverage;
    coverage.AddUnique(4);
    coverage.AddUnique(2);
    coverage.AddUnique(4);
    EXPECT_EQ(Joined(coverage), "4 2");
    coverage.SortByGlyphIndex();
    EXPECT_EQ(Joined(coverage), "2 4");
}

TEST(GlyphRangeList, RangesAndCoverageIndices) {
    TGlyphIdList ids = {3, 4, 5, 9, 9, 10};
    rangelist::TCoverageRangeList coverage;
    coverage.Assign(ids);
    ASSERT_EQ(coverage.Count(), 3);
    // Columns are first glyph, last glyph and coverage index. The range 3..5 covers three glyphs,
    // so 9..9 starts at index 3; the second 9 does not follow the first and opens 9..10 at index
    // 4.
    const int expected[3][3] = {{3, 5, 0}, {9, 9, 3}, {9, 10, 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(coverage[i].StartGlyph, expected[i][0]);
        EXPECT_EQ(coverage[i].EndGlyph, expected[i][1]);
        EXPECT_EQ(coverage[i].Data, expected[i][2]);
    }
    rangelist::TClassRangeList classes;
    // The class id must be set before Assign, which copies it into each range as the range is
    // made.
    classes.SetClassId(7);
    classes.Assign(TGlyphIdList{20, 21, 1});
    // Assign yields 20..21 and then 1..1; sorting swaps them, and each range keeps its class
    // value.
    classes.SortByRange();
    EXPECT_EQ(classes[0].StartGlyph, 1);
    EXPECT_EQ(classes[1].Data, 7);
}

// ---- Class definitions ---------------------------------------------------------------------------

namespace {

// Expected format and size for a set of classes; the list at index v holds the glyphs of class v +
// 1.
struct TClassDefCase {
    std::vector<std::vector<int>> Classes; // class 1, 2, ...
    int Format;
    size_t Size;
    // fontTools keeps format 1 on a tie of sizes and cannot put a glyph into two classes.
    bool SameAsFontTools = true;
};

// Format 1 takes 6 bytes plus 2 for each id between the lowest and highest glyph, format 2 takes 4
// plus 6 per range. For classes {5, 7} and {6} the span 5..7 costs 12 bytes and the three ranges
// cost 22, so format 1 wins.
const std::vector<TClassDefCase> cClassDefCases = {
    {{}, 2, 4},
    {{{}, {}}, 2, 4},
    {{{5, 6, 7, 8}}, 2, 10},
    {{{5, 7}, {6}}, 1, 12},
    {{{5, 6}}, 2, 10, false}, // a tie
    {{{5, 6}, {6}}, 1, 10, false},
    {{{7, 5, 6}}, 2, 10},
    {{{1, 2, 3}, {10, 11}, {4}}, 2, 22},
    {{{1, 2}, {4}}, 1, 14},
    {{{1, 2}, {3}, {5}}, 1, 16},
};

void Fill(TOTClassDef& aClassDef, const TClassDefCase& aCase) {
    for (size_t v = 0; v < aCase.Classes.size(); ++v) {
        // Forcing the class first makes it exist even when the case gives it no glyphs.
        aClassDef.ForceClass(int(v + 1));
        for (int id : aCase.Classes[v])
            aClassDef.AddSingle(int(v + 1), id);
    }
}

// Lists glyph:class pairs from class 1 upwards; class 0 is left out. A glyph in two classes
// appears twice.
std::string Described(TOTClassDef& aClassDef) {
    std::vector<std::pair<int, int>> pairs;
    for (int v = 1; v < aClassDef.ClassCount(); ++v)
        for (GlyphID id : aClassDef.GetClass(v))
            pairs.emplace_back(id, v);
    // Sorting by glyph removes the class-by-class order, so that the text can be compared with
    // fontTools' answer.
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (auto [id, v] : pairs)
        out += (out.empty() ? "" : " ") + std::to_string(id) + ":" + std::to_string(v);
    return out;
}

} // namespace

TEST(ClassDefinition, WritesTheShorterFormatWithFontToolsBytes) {
    std::vector<std::string> requests;
    std::vector<std::string> ours;
    for (const auto& c : cClassDefCases) {
        std::string request = "classdef";
        for (size_t v = 0; v < c.Classes.size(); ++v) {
            // A class without glyphs contributes no entry to the request.
            if (c.Classes[v].empty()) continue;
            request += " " + std::to_string(v + 1) + ":";
            for (size_t i = 0; i < c.Classes[v].size(); ++i)
                request += (i ? "," : "") + std::to_string(c.Classes[v][i]);
        }
        requests.push_back(request);
        TOTClassDef classDef;
        Fill(classDef, c);
        // The bytes are kept, because fontTools is asked once for all cases and the checks run
        // afterwards.
        ours.push_back(Written(classDef));
        requests.push_back("readclassdef " + Hex(ours.back()));
    }
    const auto answers = layouttest::AskFontTools(requests);
    ASSERT_EQ(answers.size(), requests.size()) << "fontTools did not answer";
    for (size_t i = 0; i < cClassDefCases.size(); ++i) {
        const auto& c = cClassDefCases[i];
        SCOPED_TRACE(requests[2 * i]);
        const std::string& bytes = ours[i];
        EXPECT_EQ(bytes.size(), c.Size);
        EXPECT_EQ(uint8_t(bytes[1]), c.Format);
        TOTClassDef written;
        Fill(written, c);
        foundation::TMemoryStream in(bytes);
        TOTClassDef read;
        read.LoadFromStream(in);
        std::set<int> seen;
        bool duplicate = false;
        for (const auto& cls : c.Classes)
            for (int id : cls)
                duplicate |= !seen.insert(id).second;
        // A glyph in two classes cannot survive the trip, since format 1 stores one value per
        // glyph: for {5, 6} and {6} the second glyph reads back in a single class.
        if (!duplicate) {
            EXPECT_EQ(Described(read), Described(written));
            EXPECT_EQ(answers[2 * i + 1], Described(written)) << "fontTools reads our table differently";
        }
        if (c.SameAsFontTools) {
            EXPECT_EQ(Hex(bytes), answers[2 * i]);
        }
    }
}

// Added as 7 5 6, the ids still have to come out as the single range 5..7. The second check shows
// that the sorting happens in the object itself and not in a copy.
TEST(ClassDefinition, UnsortedClassIsSortedByTheWriter) {
    TOTClassDef classDef;
    for (int id : {7, 5, 6})
        classDef.AddSingle(1, id);
    EXPECT_EQ(Hex(Written(classDef)), "00 02 00 01 00 05 00 07 00 01");
    EXPECT_EQ(classDef.GetClass(1), (TOTGlyphClass{5, 6, 7}));
}

TEST(ClassDefinition, TablesBeyondSixteenBitsRaiseOnWrite) {
    // Every glyph id in class 1 and again in class 2: format 1 cannot count 65536 ids and format 2
    // cannot list a glyph twice.
    TOTClassDef spans;
    spans.AddRange(1, 0, 65535);
    spans.AddSingle(2, 7);
    TOTClassDef values;
    // Class value 65536 needs more than the 16 bits a value has in either format.
    values.AddSingle(65536, 3);
    for (TOTClassDef* classDef : {&spans, &values}) {
        foundation::TMemoryStream out;
        EXPECT_EQ(ExceptionMessage([&] { classDef->SaveToStream(out); }), "TOTClassDef.SaveToStream failed.");
        // Nothing may be written before the failure is noticed.
        EXPECT_EQ(out.Size(), 0);
    }
    // All 65536 ids in one class is one range.
    TOTClassDef all;
    all.AddRange(1, 0, 65535);
    EXPECT_EQ(Hex(Written(all)), "00 02 00 01 00 00 FF FF 00 01");
}

TEST(ClassDefinition, BuildingAndQueries) {
    TOTClassDef classDef;
    // A new definition already has class 0.
    EXPECT_EQ(classDef.ClassCount(), 1);
    // A glyph found in no class gives -1, not class 0.
    EXPECT_EQ(classDef.ClassOf(10), -1);
    // Adding to class 3 also creates the empty classes 1 and 2, which makes four with class 0.
    classDef.AddSingle(3, 10);
    EXPECT_EQ(classDef.ClassCount(), 4);
    EXPECT_TRUE(classDef.GetClass(1).empty());
    EXPECT_EQ(classDef.ClassOf(10), 3);
    classDef.AddRange(1, 4, 6);
    // A backward range adds no glyphs.
    classDef.AddRange(2, 9, 8);
    EXPECT_EQ(classDef.GetClass(1).size(), 3u);
    EXPECT_TRUE(classDef.GetClass(2).empty());
    // The target class 6 does not exist yet; the move creates the classes up to it.
    classDef.MoveToClass(5, 1, 6);
    EXPECT_EQ(classDef.ClassCount(), 7);
    EXPECT_EQ(classDef.ClassOf(5), 6);
    // Glyph 99 is not in the source class, so there is nothing to move.
    EXPECT_THROW(classDef.MoveToClass(99, 1, 2), foundation::EListError);
    // With seven classes the last valid index is 6.
    EXPECT_THROW(classDef.GetClass(7), foundation::EListError);
    TOTClassDef copy;
    copy.Assign(classDef);
    EXPECT_EQ(Described(copy), Described(classDef));
    classDef.ClearFull();
    // ClearFull removes class 0 as well, so the result differs from a newly made definition.
    EXPECT_EQ(classDef.ClassCount(), 0);
}

TEST(ClassDefinition, ReaderEdgeCases) {
    // In the first case glyph 65535 takes the first value and the id then wraps to 0 for the
    // second. In the backward case the record 20..10 names class 4, so the classes up to 4 exist
    // but stay empty.
    struct {
        const char* What;
        std::string Bytes;
        int ClassCount;
        std::string Content; // glyph:class over classes 1.., sorted
        int Class0Size;
    } cases[] = {
        {"format 1 wraps at 65535", Bytes({0, 1, 0xFF, 0xFF, 0, 2, 0, 1, 0, 1}), 2, "0:1 65535:1", 0},
        {"format 1 value 0 is explicit", Bytes({0, 1, 0, 5, 0, 2, 0, 0, 0, 2}), 3, "6:2", 1},
        {"backward record creates its class", Bytes({0, 2, 0, 1, 0, 20, 0, 10, 0, 4}), 5, "", 0},
        {"format 3 leaves class 0", Bytes({0, 3, 0, 0}), 1, "", 0},
        {"empty stream", "", 1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        foundation::TMemoryStream in(c.Bytes);
        TOTClassDef classDef;
        // Content from before the load, which must be gone afterwards: none of the expected texts
        // has 2:2.
        classDef.AddSingle(2, 2);
        classDef.LoadFromStream(in);
        EXPECT_EQ(classDef.ClassCount(), c.ClassCount);
        EXPECT_EQ(Described(classDef), c.Content);
        EXPECT_EQ(int(classDef.GetClass(0).size()), c.Class0Size);
    }
}

// Two tables promise more data than they hold. The third is complete, but its two records would
// produce 131072 glyph entries.
TEST(ClassDefinition, CraftedTablesRaiseTheReaderException) {
    const std::string cases[] = {
        Bytes({0, 1, 0, 0, 0xFF, 0xFF, 0, 1}),                               // values cut short
        Bytes({0, 2, 0xFF, 0xFF, 0, 1, 0, 2, 0, 1}),                         // records cut short
        Bytes({0, 2, 0, 2, 0, 0, 0xFF, 0xFF, 0, 1, 0, 0, 0xFF, 0xFF, 0, 2}), // every glyph twice
    };
    for (const auto& bytes : cases) {
        foundation::TMemoryStream in(bytes);
        TOTClassDef classDef;
        EXPECT_THROW(classDef.LoadFromStream(in), EOTLFTableReaderException) << Hex(bytes);
    }
}

// A tiny table can ask for a huge number of classes or glyphs. The same bytes are refused for a
// small font and accepted for a font with 65536 glyphs.
TEST(ClassDefinition, ReadingStaysWithinItsWorkLimit) {
    // One range of glyph 5 in class 65535, and one range of every id in class 1: ten bytes each.
    const std::string farValue = Bytes({0, 2, 0, 1, 0, 5, 0, 5, 0xFF, 0xFF});
    const std::string everyId = Bytes({0, 2, 0, 1, 0, 0, 0xFF, 0xFF, 0, 1});
    // Ranges 1..9, 10..10 and 11..99 in classes 1 to 3: 99 glyphs, which a font of 100 must be
    // able to use.
    const std::string dense = Bytes({0, 2, 0, 3, 0, 1, 0, 9, 0, 1, 0, 10, 0, 10, 0, 2, 0, 11, 0, 99, 0, 3});
    struct {
        const char* What;
        // Refers to the strings above, which live until the end of the test.
        const std::string& Table;
        int GlyphCount; // 0: unknown font
        bool Read;
    } cases[] = {
        {"far class value, font of 100 glyphs", farValue, 100, false},
        {"far class value, unknown font", farValue, 0, true},
        {"far class value, font of 65536 glyphs", farValue, 65536, true},
        {"every id, font of 1000 glyphs", everyId, 1000, false},
        {"every id, font of 65536 glyphs", everyId, 65536, true},
        {"dense classes, font of 100 glyphs", dense, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        foundation::TMemoryStream in(c.Table);
        TOTClassDef classDef;
        // The allowance is worked out from the table size and the glyph count, and then handed to
        // the load.
        const int64_t limit = TOTClassDef::WorkLimit(int64_t(c.Table.size()), c.GlyphCount);
        if (c.Read) {
            EXPECT_NO_THROW(classDef.LoadFromStream(in, limit));
        } else {
            EXPECT_EQ(ExceptionMessage([&] { classDef.LoadFromStream(in, limit); }),
                      "ClassDef table asks for more work than its size allows");
            // Refused before the classes are made.
            EXPECT_LE(classDef.ClassCount(), 2);
        }
    }
    // The limit holds for classes forced after the reading, as the pair reader forces its counts.
    foundation::TMemoryStream in(dense);
    TOTClassDef read;
    read.LoadFromStream(in, TOTClassDef::WorkLimit(int64_t(dense.size()), 100));
    // Class 0 and the three classes of the table.
    EXPECT_EQ(read.ClassCount(), 4);
    // The object keeps its limit after the load has returned, so this later request is refused as
    // well.
    EXPECT_THROW(read.ForceClass(65534), EOTLFTableReaderException);
    // A class definition built in code has no limit.
    TOTClassDef built;
    // The highest 16-bit class value; together with class 0 that makes 65536 classes.
    built.ForceClass(65535);
    EXPECT_EQ(built.ClassCount(), 65536);
}

// ---- Fuzz corpus ------------------------------------------------------------------------------

TEST(LayoutTablesFuzzCorpus, EveryInputReadsWithoutAFault) {
    // The lower bound keeps a missing or empty corpus directory from counting as a pass.
    EXPECT_GE(testutil::ReplayFuzzCorpus(FONTENGINE_LAYOUT_MODEL_DIR "/fuzz/corpus"), 6);
}
