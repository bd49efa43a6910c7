/*
 * Checks the statement text that TViewCompiler builds from INI-like view definitions, then runs
 * such statements against a small catalogue. The plain tests compare strings, so a change of
 * clause order or table alias fails them even when the rows would stay the same. The fixture tests
 * compare only the font ids selected, which shows that the text means what it should to the
 * database. The last test feeds the stored fuzz corpus through the same path of compile and query.
 */
#include "service/generators/viewcompiler.h"

#include "service/generators/tests/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace service;
using namespace service::testing;

namespace {

const std::string kStart =
    "SELECT DISTINCT T1.id AS font_id FROM fonts AS T1, fonts_data AS T2 WHERE T1.id = T2.font_id";

// Folds the return value and the output into one string, so one comparison covers both. The preset
// text would show up in the result if Compile reported success without writing the statement.
std::string Compiled(const std::string& aDefinition) {
    TViewCompiler compiler;
    std::string sql = "<untouched>";
    if (!compiler.Compile(aDefinition, sql)) return "<failed>";
    return sql;
}

struct TCase {
    const char* Definition;
    std::string Expected;
};

} // namespace

TEST(ViewCompiler, CompilesDefinitionsToTheirStatements) {
    const std::string families =
        "SELECT DISTINCT T1.id AS font_id FROM fonts AS T1, fonts_data AS T2, families AS T3"
        " WHERE T1.id = T2.font_id AND T2.family_id = T3.id";
    // Conditions come out in the compiler's own order, not the definition's: fontname precedes
    // family although it is given second. The first of repeated keys wins, even across a repeated
    // section. A text that is no number counts as 0, so "1; DROP TABLE fonts" ends as weight<0,
    // while 0x190 is 400. The tags serif and SERIF count once, hence HAVING COUNT of 1.
    const TCase cases[] = {
        {"[ident]\ndispname=Nothing\n", "SELECT NULL AS font_id WHERE font_id < 0"},
        {"weight=400\n[fields]\n", kStart},
        {"[fields]\nunknown=1\n", kStart},
        {"[FIELDS]\nWeight=400\nweightop=between\nweightr=700\n", kStart + " AND weight BETWEEN 400 AND 700"},
        {"[fields]\nweight=400\nweightop=between\nweightr=400\n", kStart},
        {"[fields]\nweight=400\nweightop=between\n", kStart},
        {"[fields]\nweight=400\nweightop=IS\n", kStart},
        {"[fields]\nweight=0x190\nweightop=above\nwidth=5\nwidthop=isnot\nclassification=x\nclassificationop="
         "is\n",
         kStart + " AND weight>400 AND width!=5 AND classification=0"},
        {"[fields]\nweight=1; DROP TABLE fonts\nweightop=below\n", kStart + " AND weight<0"},
        {"[fields]\ninstalled=yes\nloaded=0\nitalic\n",
         kStart + " AND T1.installed='Y' AND T1.loaded='N' AND T2.italic='Y'"},
        {"[fields]\nweight=1\nweightop=is\nweight=2\n[fields]\nweight=3\n", kStart + " AND weight=1"},
        {"[fields]\nfeatures2=5\n", kStart},
        {"[fields]\nfeatures=7\nfeatures2=5\nfeatures3=9\n",
         "SELECT DISTINCT T1.id AS font_id FROM fonts AS T1, fonts_data AS T2, features_fonts AS T10, "
         "features_fonts AS T11, features_fonts AS T12 WHERE T1.id = T2.font_id AND T1.id = T10.font_id AND "
         "T10.feature_id=7 AND T1.id = T11.font_id AND T11.feature_id=5 AND T1.id = T12.font_id AND "
         "T12.feature_id=9"},
        {"[fields]\ncolor=0\n", kStart + " AND T2.color = 0"},
        {"[fields]\ntags=\n", kStart + " AND 1=2"},
        {"[fields]\ntags= , ,, \n", kStart + " AND 1=2"},
        {"[fields]\nfamily=O'Neil\nfamilyop=like\n", families + " AND T3.name LIKE '%O''Neil%' ESCAPE '\\'"},
        {"[fields]\nfamily=50%_\\x\nfamilyop=like\n",
         families + " AND T3.name LIKE '%50\\%_\\\\x%' ESCAPE '\\'"},
        {"[fields]\nfamily=A\nfamilyop=like\nfontname=B\nfontnameop=like\n",
         families +
             " AND T3.name || ' ' || T2.style LIKE '%B%' ESCAPE '\\' AND T3.name LIKE '%A%' ESCAPE '\\'"},
        {"[fields]\nfamily=A\nfamilyop=contains\n", "<failed>"},
        {"[fields]\nfamily=A\n", kStart},
        {"[fields]\ntags=serif,SERIF\n", "SELECT DISTINCT T1.id AS font_id FROM fonts AS T1, fonts_data AS "
                                         "T2, tags_fonts AS T7, tags AS T8 WHERE "
                                         "T1.id = T2.font_id AND T1.id = T7.font_id AND T7.tag_id = T8.id "
                                         "AND T8.name COLLATE NOCASE IN ('serif') "
                                         "GROUP BY T7.font_id HAVING COUNT(T7.tag_id)=1"},
        {"[fields]\ntags=-It's\n",
         kStart +
             " AND T1.id NOT IN (SELECT S1.font_id FROM tags_fonts AS S1, tags AS S2 WHERE S1.tag_id = S2.id "
             "AND S2.name COLLATE NOCASE IN ('It''s'))"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Compiled(c.Definition), c.Expected) << c.Definition;
}

TEST(ViewCompiler, RefusesADefinitionWithANulCharacter) {
    // The explicit length carries the text past the NUL. Without it the string would end at
    // "family=a", a definition with no familyop, which compiles to the plain start statement. 33
    // characters reach the end of "like", without the last line break.
    EXPECT_EQ(Compiled(std::string("[fields]\nfamily=a\0b\nfamilyop=like\n", 33)), "<failed>");
}

TEST(ViewCompiler, ReadsNumbersAsDecimalOrHexadecimal) {
    // Hexadecimal digits may fill all 32 bits, so 0xFFFFFFFF reads as -1, whereas a decimal beyond
    // the range gives 0, the second argument passed below. Blanks around a number are ignored.
    const std::pair<const char*, int32_t> cases[] = {
        {"12", 12}, {"-3", -3}, {"0x1F", 31},       {"0X10", 16}, {"0x", 0},         {"x", 0},
        {"", 0},    {"1e3", 0}, {"99999999999", 0}, {" 7 ", 7},   {"0xFFFFFFFF", -1}};
    for (auto [text, value] : cases)
        EXPECT_EQ(TViewCompiler::ReadInteger(text, 0), value) << text;
}

TEST(ViewCompiler, KeepsTheDisplayNameReadableAfterCompiling) {
    TViewCompiler compiler;
    std::string sql;
    ASSERT_TRUE(compiler.Compile("[ident]\ndispname = My View\n[fields]\n", sql));
    EXPECT_EQ(compiler.Source().ReadString("ident", "dispname", ""), "My View");
}

// Each test gets its own fixture object and fills the databases anew, so rows that one test
// inserts are not meant for another.
class ViewCompilerCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        // The tag is spelt Serif, serif and SERIF across the fonts to show that case does not
        // matter. The comments "50% wide" and "500 wide" differ so that a percent sign taken as a
        // wildcard would select one font too many.
        fSerif = AddFixtureFont(fHost, {"Alpha Serif", "Alpha", "Regular", 400, {"Serif"}, "50% wide"});
        fSerifScript =
            AddFixtureFont(fHost, {"Beta Script", "Beta", "Bold", 700, {"serif", "Script"}, "500 wide"});
        fPlain = AddFixtureFont(fHost, {"O'Neil Sans", "O'Neil", "Light", 300, {}, ""});
        fSerifBold =
            AddFixtureFont(fHost, {"Gamma Serif", "Gamma", "Bold", 700, {"SERIF", "Bold"}, "50% wide"});
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value; a failed query
    // is therefore reported and the rows are still read. The set drops order and duplicates, so
    // neither is checked here.
    std::set<int> Select(const std::string& aDefinition) {
        std::string sql;
        TViewCompiler compiler;
        EXPECT_TRUE(compiler.Compile(aDefinition, sql)) << aDefinition;
        std::unique_ptr<TDBResultSet> rows = fHost.DB().NewResultSet();
        EXPECT_TRUE(fHost.DB().Query(std::string_view(sql), rows.get()))
            << sql << ": " << fHost.DB().GetLastError();
        std::set<int> ids;
        TDBRow* row;
        while (rows->FetchRow(row))
            ids.insert(row->GetFieldByIndex(0)->GetAsInteger());
        return ids;
    }

    TTestServiceHost fHost;
    int fSerif = 0, fSerifScript = 0, fPlain = 0, fSerifBold = 0;
};

TEST_F(ViewCompilerCatalogue, TagsSelectFontsWithEveryIncludedAndNoExcludedTag) {
    // Beta Script carries both tags, so the exclusion removes it although the inclusion matches.
    EXPECT_EQ(Select("[fields]\ntags=Serif,-Script\n"), (std::set<int>{fSerif, fSerifBold}));
    EXPECT_EQ(Select("[fields]\ntags=serif,bold\n"), std::set<int>{fSerifBold});
    EXPECT_EQ(Select("[fields]\ntags=-serif\n"), std::set<int>{fPlain});
    // A list of separators alone selects no font, rather than lifting the condition.
    EXPECT_EQ(Select("[fields]\ntags=,\n"), std::set<int>{});
}

TEST_F(ViewCompilerCatalogue, TextsMatchLiterallyQuotesAndPercentSigns) {
    EXPECT_EQ(Select("[fields]\nfamily=O'Neil\nfamilyop=like\n"), std::set<int>{fPlain});
    EXPECT_EQ(Select("[fields]\ncomment=50%\ncommentop=like\n"), (std::set<int>{fSerif, fSerifBold}));
    // The fontname text is matched against family, a blank and style joined, here "Beta Bold", not
    // against the full name "Beta Script".
    EXPECT_EQ(Select("[fields]\nfontname=Beta Bold\nfontnameop=like\nfamily=Beta\nfamilyop=like\n"),
              std::set<int>{fSerifScript});
    // The text ends in a backslash, which must be escaped itself, or it would take the closing
    // wildcard as a literal percent sign.
    EXPECT_EQ(Select("[fields]\nfullfontname=a\\\nfullfontnameop=like\n"), std::set<int>{});
}

TEST_F(ViewCompilerCatalogue, CommentAndIncludedTagsCombine) {
    // Included tags add GROUP BY and HAVING, which SQL accepts only after the whole WHERE clause,
    // so the comment condition has to come before them.
    EXPECT_EQ(Select("[fields]\ntags=serif\ncomment=50%\ncommentop=like\n"),
              (std::set<int>{fSerif, fSerifBold}));
    // "above" is strict: Alpha Serif, at exactly 400, drops out although its tag and comment
    // match.
    EXPECT_EQ(Select("[fields]\ntags=serif\nweight=400\nweightop=above\ncomment=wide\ncommentop=like\n"),
              (std::set<int>{fSerifScript, fSerifBold}));
}

TEST_F(ViewCompilerCatalogue, AvailableCountsAvailableResourceFiles) {
    // Copying collection_id from the font's own row ties the new resource to that font.
    fHost.Exec("INSERT INTO resources (collection_id, signature1, signature2, signature3, file_name, "
               "file_extension, "
               "file_full_name, file_path_id, file_size, file_created, file_modified, available) SELECT "
               "collection_id, "
               "'', 0, 0, 'a', '.ttf', 'a.ttf', 0, 1, 0, 0, 'Y' FROM fonts WHERE id = " +
               std::to_string(fPlain));
    EXPECT_EQ(Select("[fields]\navailable=1\n"), std::set<int>{fPlain});
    EXPECT_EQ(Select("[fields]\navailable=0\n"), (std::set<int>{fSerif, fSerifScript, fSerifBold}));
}

// The fuzz target's corpus, found crashes included, runs with the ordinary tests: every
// definition that compiles must run as one statement on a real catalogue.
TEST_F(ViewCompilerCatalogue, FuzzCorpusDefinitionsRunOnTheCatalogue) {
    const std::filesystem::path corpus =
        (std::filesystem::path(CORVANE_TEST_DATA) / "../../fuzz/corpus").lexically_normal();
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        // Binary mode keeps line ends and NUL characters exactly as the corpus holds them.
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string definition((std::istreambuf_iterator<char>(file)), {});
        TViewCompiler compiler;
        std::string sql;
        // A refused definition is a valid outcome, so it is passed over and not counted.
        if (!compiler.Compile(definition, sql)) continue;
        std::unique_ptr<TDBResultSet> rows = fHost.DB().NewResultSet();
        EXPECT_TRUE(fHost.DB().Query(std::string_view(sql), rows.get())) << entry.path() << ": " << sql;
        ++count;
    }
    // Without this lower bound the test would pass with an empty corpus, or with a compiler that
    // refuses everything.
    EXPECT_GE(count, 3);
}
