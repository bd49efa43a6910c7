#include "testutil.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/model/tables/fonttables.h"
#include "fontengine/model/tables/tablestream.h"
#include "fontengine/model/tables/tableunknown.h"

#include <gtest/gtest.h>

using namespace fontengine;
using testutil::Hex;
using testutil::Written;

namespace {
std::unique_ptr<TFontTable> Raw(const TTag& aTag, const std::string& aBytes = {}) {
    auto table = std::make_unique<TStreamTable>(aTag);
    TMemoryStream bytes(aBytes);
    table->LoadFromStream(bytes);
    return table;
}

std::vector<std::string> Tags(const TFontTables& aTables) {
    std::vector<std::string> tags;
    for (int i = 0; i < aTables.Count(); ++i)
        tags.push_back(aTables[i]->TableTag());
    return tags;
}
} // namespace

TEST(FontTables, KeepsTagOrderAndRefusesDuplicates) {
    TFontTables tables;
    for (const char* tag : {"head", "OS/2", "cmap", "glyf"})
        tables.Add(Raw(tag));
    EXPECT_EQ(Tags(tables), (std::vector<std::string>{"OS/2", "cmap", "glyf", "head"}));
    try {
        tables.Add(Raw("head"));
        FAIL();
    } catch (const FontException& e) {
        EXPECT_STREQ(e.what(), "Table head already exists!");
    }
    EXPECT_EQ(tables.Count(), 4);
    EXPECT_EQ(tables.TableByName("cmap"), tables[1]);
    tables.DeleteTableByName("name");
    auto glyf = tables.ExtractTableByName("glyf");
    ASSERT_TRUE(glyf);
    EXPECT_EQ(Tags(tables), (std::vector<std::string>{"OS/2", "cmap", "head"}));
    EXPECT_THROW(tables.Get(3), EArgumentOutOfRangeException);
    tables.RemoveEmptyTables();
    EXPECT_EQ(tables.Count(), 3) << "raw tables never report empty";
    tables.Clear();
    EXPECT_EQ(tables.TableByName("head"), nullptr);
}

TEST(FontTables, PreferredOffsetOrderPlacesListedTagsFirst) {
    TFontTables tables;
    for (const char* tag : {"OS/2", "head", "hhea"})
        tables.Add(Raw(tag));
    tables.InitialisePreferredTableOffsetOrder({"head", "hhea", "head", "HHEA"});
    auto& order = tables.PreferredTableOffsetOrder();
    ASSERT_EQ(order.Count(), 3);
    const std::pair<const char*, int> expected[] = {{"head", 1}, {"hhea", 2}, {"OS/2", 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(order[i].FontTable->TableTag(), expected[i].first);
        EXPECT_EQ(order[i].OffsetTableIndex, expected[i].second);
    }
}

TEST(FontTables, RawTablesCompareCopyAndStreamTheirBytes) {
    auto a = Raw("abcd", "xyz"), b = Raw("wxyz", "xyz"), c = Raw("abcd", "xy");
    EXPECT_TRUE(a->Equals(*b)) << "tags do not count";
    EXPECT_FALSE(a->Equals(*c));
    c->Assign(*a);
    EXPECT_TRUE(c->Equals(*a));

    TTableUnknown empty("zzzz");
    std::string bytes = Written([&](TStream& s) { empty.SaveToStreamEx(s); });
    EXPECT_EQ(Hex(bytes), "00 00 00 00");
    TMemoryStream in(bytes + "rest");
    empty.LoadFromStreamEx(in);
    EXPECT_EQ(in.Position(), 4);
    EXPECT_EQ(empty.Stream().Size(), 0);

    TTableStream hostile("zzzz");
    TMemoryStream huge(testutil::Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 2}));
    EXPECT_THROW(hostile.LoadFromStreamEx(huge), foundation::EReadError);
}

TEST(WarningCollector, KeepsNothingUnlessTheThreadCaptures) {
    TWarningCollector::AddFmt("Duplicate font table: %s", {"head"});
    EXPECT_TRUE(TWarningCollector::Warnings().empty());
    TWarningCapture capture;
    TWarningCollector::AddFmt("Duplicate font table: %s", {"head"});
    EXPECT_EQ(capture.Warnings(), (std::vector<std::string>{"Duplicate font table: head"}));
    EXPECT_TRUE(TWarningCollector::Warnings().empty());
}
