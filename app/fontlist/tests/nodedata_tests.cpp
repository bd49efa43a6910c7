#include "app/fontlist/nodedata.h"
#include "app/fontlist/tests/fixtureview.h"
#include "app/fontlist/tests/viewfixture.h"

#include "foundation/serialization.h"
#include "service/db/gridcursor.h"
#include "service/db/virtualset.h"

#include <gtest/gtest.h>

#include <functional>

using namespace app;

namespace {

const char* const kNames[] = {"font_id", "foundry_id", "available", "installed", "loaded", "foundry_id",
                              "foundry", "rating", "grouped", "tags", "comment"};

// A buffer in the writer's form: the column count, the row count, the names, then each row's values
// written by aRow.
std::string Buffer(uint32_t aRows, const std::function<void(foundation::TBinarySerializer&, uint32_t)>& aRow,
                   int32_t aColumns = 11) {
    foundation::TBinarySerializer w;
    w.Write(aColumns);
    w.Write(aRows);
    for (int32_t i = 0; i < aColumns; ++i)
        w.WriteString(i < 11 ? kNames[i] : "extra");
    for (uint32_t r = 0; r < aRows; ++r)
        aRow(w, r);
    return w.AsRawByteString();
}

void WriteRow(foundation::TBinarySerializer& w, int32_t aId, const char* aAvailable = "Y",
              bool aNullComment = false) {
    w.Write(aId);
    w.Write(int32_t(aId + 100));
    w.WriteString(aAvailable);
    w.WriteString("N");
    w.WriteString("Y");
    w.Write(int32_t(3));
    w.WriteString("Foundry");
    w.Write(int32_t(40));
    w.WriteString("Y");
    w.WriteString("7,9");
    if (aNullComment)
        w.WriteNull();
    else
        w.WriteString("note");
}

std::string Message(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const foundation::Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(FontInfoSet, ReadsTheViewThatTheServiceSerialised) {
    app::testing::TViewFixture view;
    const int serif = view.Add({"Alpha Serif", "Alpha", "Regular", 400, {"Serif", "Old"}, "a note"});
    const int script = view.Add({"Beta Script", "Beta", "Bold", 700, {}, ""});
    view.Exec("UPDATE fonts_userdata SET rating = 60 WHERE font_id = " + std::to_string(script));
    view.Exec("INSERT INTO groups_fonts (group_id, font_id) VALUES (0, " + std::to_string(serif) + ")");
    const app::testing::TViewBytes bytes = view.View();
    // The service writes the column count as Integer 11.
    ASSERT_GE(bytes.FontInfo.size(), 6u);
    EXPECT_EQ(bytes.FontInfo.substr(0, 6), std::string("\x69\x0B\x00\x00\x00\x7C", 6));

    TFontInfoSet set;
    ASSERT_TRUE(set.DeSerialize(bytes.FontInfo.data(), uint32_t(bytes.FontInfo.size())));
    service::TVirtualResultSet data;
    ASSERT_TRUE(data.DeSerialize(bytes.FontData.data(), bytes.FontData.size()));
    ASSERT_EQ(set.Count(), 2);
    ASSERT_EQ(data.RowCount(), 2);
    EXPECT_EQ(data.ColumnCount(), 26);
    for (size_t i = 0; i < set.size(); ++i) {
        const TFontInfoRow& row = *set[i];
        // Row i of the info set belongs to row i of the font data.
        service::TDBRow* fontRow = nullptr;
        ASSERT_TRUE(data.FetchRow(fontRow));
        EXPECT_EQ(row.FontId, fontRow->GetFieldByIndex(0)->GetAsInteger());
        EXPECT_FALSE(row.HasTags);
        EXPECT_FALSE(row.TagsDirty);
        EXPECT_TRUE(row.TagIds.empty());
        EXPECT_TRUE(row.ResPath.empty());
        EXPECT_EQ(row.Foundry, "--");
        if (row.FontId == serif) {
            EXPECT_EQ(fontRow->GetFieldByIndex(2)->GetAsWideString(), "Alpha Serif");
            EXPECT_EQ(row.Comment, "a note");
            EXPECT_TRUE(row.Grouped);
            EXPECT_EQ(row.Rating, 0);
            foundation::TCardinalList ids;
            ids.FromCommaSeparated(row.TagString);
            EXPECT_EQ(ids.size(), 2u);
        } else {
            EXPECT_EQ(row.FontId, script);
            EXPECT_EQ(row.Rating, 60);
            EXPECT_FALSE(row.Grouped);
            EXPECT_EQ(row.TagString, "");
            EXPECT_EQ(row.Comment, "");
        }
    }
}

TEST(FontInfoSet, ReadsTheWireFormWithItsEdgeCases) {
    {
        // Only the exact text "Y" is true.
        TFontInfoSet set;
        const std::string bytes = Buffer(4, [](foundation::TBinarySerializer& w, uint32_t r) {
            const char* available[] = {"Y", "y", "Yes", ""};
            WriteRow(w, int32_t(r + 1), available[r]);
        });
        ASSERT_TRUE(set.DeSerialize(bytes.data(), uint32_t(bytes.size())));
        ASSERT_EQ(set.Count(), 4);
        EXPECT_TRUE(set[0]->Available);
        EXPECT_FALSE(set[1]->Available);
        EXPECT_FALSE(set[2]->Available);
        EXPECT_FALSE(set[3]->Available);
        EXPECT_EQ(set[0]->CollectionId, 101);
        EXPECT_TRUE(set[0]->Loaded);
        EXPECT_FALSE(set[0]->Installed);
        EXPECT_EQ(set[0]->TagString, "7,9");
    }
    {
        // No rows, or other names and another column count with the matching names: accepted.
        for (int32_t columns : {11, 3, 12}) {
            TFontInfoSet set;
            const std::string bytes = Buffer(1, [](foundation::TBinarySerializer& w, uint32_t) { WriteRow(w, 5); }, columns);
            EXPECT_TRUE(set.DeSerialize(bytes.data(), uint32_t(bytes.size())));
            EXPECT_EQ(set.Count(), 1) << columns;
        }
        TFontInfoSet empty;
        const std::string none = Buffer(0, {});
        EXPECT_TRUE(empty.DeSerialize(none.data(), uint32_t(none.size())));
        EXPECT_EQ(empty.Count(), 0);
    }
    {
        // A null comment fails the read after the complete rows were appended.
        TFontInfoSet set;
        const std::string bytes = Buffer(3, [](foundation::TBinarySerializer& w, uint32_t r) {
            WriteRow(w, int32_t(r + 1), "Y", r == 2);
        });
        EXPECT_NE(Message([&] { set.DeSerialize(bytes.data(), uint32_t(bytes.size())); }), "");
        EXPECT_EQ(set.Count(), 2);
    }
    {
        // A 64-bit id fails the read.
        TFontInfoSet set;
        const std::string bytes = Buffer(1, [](foundation::TBinarySerializer& w, uint32_t) {
            w.Write(int64_t(1) << 40);
        });
        EXPECT_NE(Message([&] { set.DeSerialize(bytes.data(), uint32_t(bytes.size())); }), "");
        EXPECT_EQ(set.Count(), 0);
    }
    {
        // A row count larger than the rows present: the short-buffer error after the rows there.
        TFontInfoSet set;
        const std::string more = Buffer(5, [](foundation::TBinarySerializer& w, uint32_t r) { WriteRow(w, int32_t(r + 1)); });
        EXPECT_EQ(Message([&] { set.DeSerialize(more.data(), uint32_t(more.size() - 3)); }),
                  "InternalRead: Insufficient data available");
        EXPECT_EQ(set.Count(), 4);
        // A count the bytes cannot hold reserves nothing and fails the same way.
        TFontInfoSet huge;
        std::string head = Buffer(0, {});
        head[7] = head[8] = head[9] = '\xFF';
        head[10] = '\x7F';
        EXPECT_EQ(Message([&] { huge.DeSerialize(head.data(), uint32_t(head.size())); }),
                  "InternalRead: Insufficient data available");
    }
}

namespace {

// The serialiser's own reader, value by value, as the set read its rows before it read the bytes
// in place: what it accepts, converts and refuses is what the set must.
struct TReadResult {
    std::vector<std::string> Rows;
    std::string Error;
};

std::string Describe(const TFontInfoRow& aRow) {
    return std::to_string(aRow.FontId) + "/" + std::to_string(aRow.CollectionId) + "/" +
           char('0' + aRow.Available) + char('0' + aRow.Installed) + char('0' + aRow.Loaded) + "/" +
           std::to_string(aRow.FoundryId) + "/" + aRow.Foundry + "/" + std::to_string(aRow.Rating) + "/" +
           char('0' + aRow.Grouped) + "/" + aRow.TagString + "/" + aRow.Comment;
}

// Text as the given letter over raw UTF-16 units (a lone surrogate included).
void WriteUnits(foundation::TBinarySerializer& w, char aLetter, const std::u16string& aText) {
    std::string bytes;
    for (char16_t c : aText) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    w.WriteHeader(aLetter, int64_t(bytes.size()));
    w.WriteData(bytes.data(), int64_t(bytes.size()));
    w.WriteFooter(aLetter);
}

TReadResult ReadBySerialiser(const std::string& aBytes) {
    TReadResult result;
    try {
        foundation::TBinaryDeSerializer reader(aBytes.data(), int64_t(aBytes.size()));
        const int32_t columns = reader.ReadInteger();
        const uint32_t rows = reader.ReadCardinal();
        for (int32_t i = 0; i < columns; ++i)
            reader.ReadWideString();
        for (uint32_t i = 0; i < rows; ++i)
            result.Rows.push_back(Describe(TFontInfoRow(reader)));
    } catch (const foundation::Exception& e) {
        result.Error = e.what();
    }
    return result;
}

TReadResult ReadBySet(const std::string& aBytes) {
    TReadResult result;
    TFontInfoSet set;
    result.Error = Message([&] { set.DeSerialize(aBytes.data(), uint32_t(aBytes.size())); });
    for (size_t r = 0; r < set.size(); ++r)
        result.Rows.push_back(Describe(set.Items(r)));
    return result;
}

} // namespace

TEST(FontInfoSet, ReadsInPlaceWhatTheSerialiserReads) {
    // Each row writes its values in another form the reader takes: other integer and text letters,
    // text beyond ASCII (a pair of surrogates, a lone one), text of an odd byte count, a damaged
    // separator.
    const std::function<void(foundation::TBinarySerializer&)> forms[] = {
        [](auto& w) { WriteRow(w, 1); },
        [](auto& w) {
            w.Write(uint32_t(2)); // 'c'
            w.Write(int16_t(-5)); // 's'
            w.Write(u'Y');        // 'w'
            WriteUnits(w, foundation::tlWideString, u"Y");
            WriteUnits(w, foundation::tlWideString, u"N");
            w.Write(uint8_t(3)); // 'B'
            w.WriteString("Fondérie 字体 \xF0\x9F\x98\x80");
            w.Write(int8_t(-1)); // 'S'
            w.WriteString("Y");
            WriteUnits(w, foundation::tlString, std::u16string(u"a\xD800z"));
            w.WriteString("");
        },
        [](auto& w) {
            w.Write(int32_t(3));
            w.Write(int32_t(4));
            w.WriteHeader(foundation::tlString, 3); // an odd byte length: its last byte makes no character
            w.WriteData("Y\0x", 3);
            w.WriteFooter(foundation::tlString);
            for (const char* text : {"N", "Y"})
                w.WriteString(text);
            w.Write(int32_t(0));
            w.WriteHeader(foundation::tlString, 5);
            w.WriteData("a\0b\0c", 5);
            w.WriteFooter(foundation::tlString);
            w.Write(int32_t(0));
            for (const char* text : {"N", "", ""})
                w.WriteString(text);
        },
    };
    std::vector<std::string> cases;
    for (const auto& form : forms)
        cases.push_back(Buffer(1, [&](foundation::TBinarySerializer& w, uint32_t) { form(w); }));
    cases.push_back(Buffer(3, [&](foundation::TBinarySerializer& w, uint32_t r) { forms[r](w); }));
    std::string damaged = cases[0];
    damaged[damaged.size() - 1] = '!';
    cases.push_back(damaged);
    // Every cut of a buffer of all forms: the rows before the cut and the same error.
    const std::string all = Buffer(2, [&](foundation::TBinarySerializer& w, uint32_t r) { forms[r + 1](w); });
    for (size_t cut = 0; cut < all.size(); ++cut)
        cases.push_back(all.substr(0, cut));
    for (size_t i = 0; i < cases.size(); ++i) {
        const TReadResult expected = ReadBySerialiser(cases[i]), actual = ReadBySet(cases[i]);
        EXPECT_EQ(actual.Rows, expected.Rows) << "case " << i;
        EXPECT_EQ(actual.Error, expected.Error) << "case " << i;
    }
    // The forms were read, not refused.
    EXPECT_EQ(ReadBySet(cases[3]).Rows.size(), 3u);
    EXPECT_EQ(ReadBySet(cases[2]).Rows, std::vector<std::string>{"3/4/101/0/ab/0/0//"});
    EXPECT_EQ(ReadBySet(cases[1]).Rows[0], "2/-5/110/3/Fondérie 字体 \xF0\x9F\x98\x80/-1/1/a\xEF\xBF\xBDz/");
}

TEST(FontInfoRow, AppliesChangeNotifications) {
    TFontInfoRow row;
    row.TagString = "Serif";
    row.HasTags = true;
    service::TChangeNotificationList changes;
    changes.Add(1).SetInstalledLoaded(true, true);
    changes.Add(1).SetFoundry(4, "Works");
    changes.Add(1).SetRating(80);
    changes.Add(1).SetComment("new");
    changes.Add(1).SetAvailable(true);
    changes.Add(1).SetTags("3,4");
    changes.Add(1).SetResources();
    for (size_t i = 0; i < changes.Count(); ++i)
        row.Update(changes[i]);
    EXPECT_TRUE(row.Installed && row.Loaded && row.Available);
    EXPECT_EQ(row.FoundryId, 4);
    EXPECT_EQ(row.Foundry, "Works");
    EXPECT_EQ(row.Rating, 80);
    EXPECT_EQ(row.Comment, "new");
    // The raw ids until the names are resolved again.
    EXPECT_EQ(row.TagString, "3,4");
    EXPECT_FALSE(row.HasTags);
    EXPECT_TRUE(row.TagsDirty);
    ResolveTags(row, [](std::string& aText, foundation::TCardinalList& aIds) {
        aIds.FromCommaSeparated(aText);
        aText = "Bold, Serif";
        return false;
    });
    EXPECT_TRUE(row.HasTags);
    EXPECT_FALSE(row.TagsDirty);
    EXPECT_EQ(row.TagIds.size(), 2u);
    EXPECT_EQ(row.TagString, "Bold, Serif");
    // An empty tag text resolves to no ids and stays clean.
    TFontInfoRow empty;
    ResolveTags(empty, {});
    EXPECT_TRUE(empty.TagIds.empty());
    EXPECT_FALSE(empty.TagsDirty);
}

TEST(FontInfoSet, ARowsObjectIsMadeOnceAndItsChangesWinOverThePackedValues) {
    using app::testing::TFont;
    std::vector<TFont> fonts = {{.Id = 1, .Rating = 20, .Foundry = "Adobe"},
                                {.Id = 2, .Rating = 40, .Foundry = "Adobe"},
                                {.Id = 3, .Rating = 60, .Available = false, .Foundry = "URW"}};
    auto set = app::testing::FontInfo(fonts);
    ASSERT_EQ(set->size(), 3u);
    EXPECT_EQ(set->Foundry(1), "Adobe") << "a text repeated from the row before";
    EXPECT_FALSE(set->Available(2));
    TFontInfoRow& row = set->Items(1);
    EXPECT_EQ(&set->Items(1), &row);
    row.Rating = 80;
    row.Foundry = "Bitstream";
    row.Available = false;
    EXPECT_EQ(set->Rating(1), 80);
    EXPECT_EQ(set->Foundry(1), "Bitstream");
    EXPECT_FALSE(set->Available(1));
    EXPECT_EQ(set->Foundry(0), "Adobe") << "the row before keeps its own";
    EXPECT_THROW(set->Items(3), foundation::Exception);
    // The tree sorts and hides by the row objects' values once they are made.
    TVirtualFontTreeView tree;
    SetView(tree, fonts);
    for (int32_t node : tree.Roots())
        if (tree.Node(node).Info->FontId == 1) tree.Node(node).Info->Rating = 100;
    tree.HeaderClick(ctRating);
    EXPECT_EQ(app::testing::ShownIds(tree), (std::vector<int32_t>{1, 2}))
        << "the best first, the unavailable hidden";
    tree.Node(tree.Roots()[1]).Info->Available = false;
    tree.InfoSetChanged(true, false);
    EXPECT_EQ(app::testing::ShownIds(tree), (std::vector<int32_t>{1}));
}

namespace {

// The rows and the error of a grid read one row after the other through the row's own reading.
struct TOneGo {
    std::vector<TFontInfoRow> Rows;
    std::string Error;
};
TOneGo ReadInOneGo(const std::string& aGrid) {
    TOneGo read;
    service::TGridCursor cursor(aGrid.data(), aGrid.size());
    try {
        const int32_t columns = cursor.ReadInteger();
        const uint32_t rows = cursor.ReadCardinal();
        for (int32_t i = 0; i < columns; ++i)
            cursor.SkipString();
        for (uint32_t r = 0; r < rows; ++r)
            read.Rows.emplace_back(cursor);
    } catch (const foundation::Exception& e) {
        read.Error = e.what();
    }
    return read;
}

// The set read, and what its read raised, against the read in one go.
::testing::AssertionResult SameAsInOneGo(const TFontInfoSet& aSet, const std::string& aError,
                                         const TOneGo& aExpected) {
    if (aError != aExpected.Error)
        return ::testing::AssertionFailure()
               << "raised \"" << aError << "\", in one go \"" << aExpected.Error << "\"";
    if (aSet.size() != aExpected.Rows.size())
        return ::testing::AssertionFailure() << aSet.size() << " rows, in one go " << aExpected.Rows.size();
    for (size_t i = 0; i < aSet.size(); ++i) {
        const TFontInfoRow& a = aExpected.Rows[i];
        if (aSet.FontId(i) != a.FontId || aSet.CollectionId(i) != a.CollectionId ||
            aSet.FoundryId(i) != a.FoundryId || aSet.Rating(i) != a.Rating || aSet.Available(i) != a.Available ||
            aSet.Installed(i) != a.Installed || aSet.Loaded(i) != a.Loaded || aSet.Grouped(i) != a.Grouped ||
            aSet.Foundry(i) != a.Foundry || aSet.TagString(i) != a.TagString || aSet.Comment(i) != a.Comment)
            return ::testing::AssertionFailure() << "row " << i << " differs";
    }
    return ::testing::AssertionSuccess() << aSet.size() << " rows";
}

::testing::AssertionResult ReadsAsInOneGo(const std::string& aGrid) {
    TFontInfoSet set;
    std::string error;
    try {
        set.DeSerialize(aGrid.data(), uint32_t(aGrid.size()));
    } catch (const foundation::Exception& e) {
        error = e.what();
    }
    return SameAsInOneGo(set, error, ReadInOneGo(aGrid));
}

} // namespace

// A large info grid is read in stretches side by side: whole, cut short or damaged in any stretch,
// it gives the rows and the error of a read in one go, and rows appended to a set already holding
// some keep their texts.
TEST(FontInfoSet, ALargeGridReadInStretchesIsAReadInOneGoWhereverItIsCutOrDamaged) {
    const std::string grid = Buffer(20000, [](foundation::TBinarySerializer& w, uint32_t r) {
        w.Write(int32_t(r + 1));
        w.Write(int32_t(r / 3));
        w.WriteString(r % 5 ? "Y" : "N");
        w.WriteString(r % 2 ? "Y" : "N");
        w.WriteString("N");
        w.Write(int32_t(r % 7));
        w.WriteString("Foundry " + std::to_string(r / 10));
        w.Write(int32_t(r % 6));
        w.WriteString(r % 3 ? "N" : "Y");
        w.WriteString(std::to_string(r % 60) + "," + std::to_string(r % 17));
        w.WriteString(r % 4 ? "" : "Noté " + std::to_string(r));
    });
    ASSERT_GE(grid.size(), size_t(1) << 20) << "large enough to be read in stretches";
    EXPECT_TRUE(ReadsAsInOneGo(grid));
    for (const double at : {0.001, 0.2, 0.26, 0.5, 0.51, 0.74, 0.76, 0.999}) {
        SCOPED_TRACE(at);
        const size_t place = size_t(double(grid.size()) * at);
        EXPECT_TRUE(ReadsAsInOneGo(grid.substr(0, place)));
        // A stray byte: a type the walk refuses, a text where a number goes, a cut text.
        for (const char damage : {'\xff', 'U', 'i', '|'}) {
            std::string damaged = grid;
            damaged[place] = damage;
            EXPECT_TRUE(ReadsAsInOneGo(damaged)) << "byte " << int(damage);
        }
    }
    // A value the walk to the stretches does not know but the row's reading takes (an ANSI text):
    // the rows after it are read on in one go.
    for (const uint32_t odd : {100u, 7000u, 12000u, 19990u}) {
        SCOPED_TRACE(odd);
        const std::string ansi = Buffer(20000, [odd](foundation::TBinarySerializer& w, uint32_t r) {
            w.Write(int32_t(r + 1));
            w.Write(int32_t(r / 3));
            for (const char* text : {"Y", "N", "N"})
                w.WriteString(text);
            w.Write(int32_t(r % 7));
            if (r == odd)
                w.WriteAnsiString("Old foundry");
            else
                w.WriteString("Foundry " + std::to_string(r / 10) + std::string(40, '.'));
            w.Write(int32_t(r % 6));
            for (const char* text : {"N", "5,6", ""})
                w.WriteString(text);
        });
        ASSERT_GE(ansi.size(), size_t(1) << 20);
        EXPECT_TRUE(ReadsAsInOneGo(ansi));
        TFontInfoSet read;
        read.DeSerialize(ansi.data(), uint32_t(ansi.size()));
        ASSERT_EQ(read.size(), 20000u);
        EXPECT_EQ(read.Foundry(odd), "Old foundry");
    }
    TFontInfoSet set;
    const std::string few = Buffer(2, [](foundation::TBinarySerializer& w, uint32_t r) {
        for (int32_t v : {int32_t(900 + r), 1})
            w.Write(v);
        for (const char* text : {"Y", "Y", "N"})
            w.WriteString(text);
        w.Write(int32_t(0));
        w.WriteString("First foundry");
        w.Write(int32_t(0));
        for (const char* text : {"N", "1,2", "a note"})
            w.WriteString(text);
    });
    set.DeSerialize(few.data(), uint32_t(few.size()));
    set.DeSerialize(grid.data(), uint32_t(grid.size()));
    ASSERT_EQ(set.size(), 20002u);
    EXPECT_EQ(set.Foundry(1), "First foundry");
    EXPECT_EQ(set.Comment(1), "a note");
    EXPECT_EQ(set.Foundry(20001), "Foundry 1999");
    EXPECT_EQ(set.Comment(20002 - 4), "Noté 19996");
    EXPECT_EQ(set.TagString(20001), std::to_string(19999 % 60) + "," + std::to_string(19999 % 17));
}

// A large view comes in parts: the info rows read part by part, each part in one or a few
// stretches, are the joined grid's read in one go, and a part cut short or damaged raises the
// joined grid's error with the rows before it kept.
TEST(FontInfoSet, RowsReadPartByPartAreTheJoinedGridsWhereverAPartIsCutOrDamaged) {
    auto row = [](foundation::TBinarySerializer& w, uint32_t r) {
        w.Write(int32_t(r + 1));
        w.Write(int32_t(r / 3));
        w.WriteString(r % 5 ? "Y" : "N");
        w.WriteString("N");
        w.WriteString(r % 2 ? "Y" : "N");
        w.Write(int32_t(r % 7));
        w.WriteString("Foundry " + std::to_string(r / 10));
        w.Write(int32_t(r % 6));
        w.WriteString("N");
        w.WriteString(std::to_string(r % 60));
        w.WriteString(r % 4 ? "" : "Noté " + std::to_string(r));
    };
    const std::string grid = Buffer(3000, row);
    const size_t head = Buffer(0, row).size();
    const std::vector<uint32_t> rows = {2, 998, 1500, 500};
    const std::vector<std::string> parts = app::testing::GridParts(grid, head, 11, rows);
    auto partsReadAsInOneGo = [&](const std::vector<std::string>& aParts, size_t aStretches) {
        std::string joined = grid.substr(0, head);
        for (size_t k = 0; k < aParts.size(); ++k)
            joined += k == 0 ? aParts[0].substr(head) : aParts[k];
        const TOneGo expected = ReadInOneGo(joined);
        TFontInfoSet set;
        std::string error;
        try {
            set.DeSerialize(aParts[0].data(), uint32_t(aParts[0].size()));
            for (size_t k = 1; k < aParts.size(); ++k)
                set.AppendRows(aParts[k].data(), uint32_t(aParts[k].size()), rows[k], aStretches);
        } catch (const foundation::Exception& e) {
            error = e.what();
        }
        return SameAsInOneGo(set, error, expected);
    };
    for (const size_t stretches : {size_t(1), size_t(3)}) {
        SCOPED_TRACE(stretches);
        EXPECT_TRUE(partsReadAsInOneGo(parts, stretches));
        for (const double at : {0.0, 0.4, 0.999}) {
            SCOPED_TRACE(at);
            // The last part that came cut short.
            std::vector<std::string> cut(parts.begin(), parts.begin() + 3);
            cut[2].resize(size_t(double(cut[2].size()) * at));
            EXPECT_TRUE(partsReadAsInOneGo(cut, stretches));
            for (const char damage : {'\xff', 'U', 'i', '|'}) {
                std::vector<std::string> damaged = parts;
                damaged[2][size_t(double(damaged[2].size() - 1) * at)] = damage;
                EXPECT_TRUE(partsReadAsInOneGo(damaged, stretches)) << "byte " << int(damage);
            }
        }
    }
}
