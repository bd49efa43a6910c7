/*
 * Tests foundry rules from the bottom up: single expressions checked against font information,
 * rule texts compiled into trees that refer to those expressions by id, and the detector that
 * loads both from the catalogue. The rule and expression tests need no database and share one
 * hand-built font. The detector tests compare the ids they get with what SQL reads back, so they
 * do not rest on the numbers the catalogue gives its own foundries. Rows a test adds must be in
 * place before the detector is constructed, because its constructor compiles the rules.
 */
#include "service/indexing/foundrydetector.h"

#include "service/db/tests/dbfixture.h"
#include "service/fontfiles/postscriptinformation.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// Expressions 1 to 4 and 19, 20: 1, 2, 19 and 20 match the test font, 3 and 4 do not.
TExpressionList TestExpressions() {
    TExpressionList list;
    auto add = [&list](int32_t aId, const char* aField, const char* aOp, const char* aValue,
                       const char* aCase) {
        auto e = std::make_unique<TExpression>();
        // The fixed "N" is the negate argument, so no expression in the list is inverted. The last
        // argument turns case sensitivity on: with "N", expression 2 finds "acme" in "(c) ACME
        // Type" and 20 finds "LAR" at the end of "Regular".
        e->Compile(aId, aField, "N", aOp, aValue, aCase);
        list.push_back(std::move(e));
    };
    add(1, "family", "is", "Test Sans", "Y");
    add(2, "copyright", "contains", "acme", "N");
    add(3, "style", "starts", "Bold", "N");
    add(4, "foundry", "is", "XXXX", "N");
    add(19, "family", "starts", "test", "N");
    add(20, "style", "ends", "LAR", "N");
    return list;
}

// Sets just the fields the test expressions look at. Changing a value here shifts the expected
// results of several tests; those that need another vendor tag overwrite fFoundry afterwards.
void FillTestFont(TFontFormatInformation& info) {
    info.fFamilyPref = "Test Sans";
    info.fSubFamilyPref = "Regular";
    info.fJoinedCopyright = "(c) ACME Type";
    info.fFoundry = "abcd";
}

TEST(RuleCompiler, CompilesAndEvaluatesWellFormedRules) {
    const TExpressionList expressions = TestExpressions();
    TFontFormatInformation font;
    FillTestFont(font);
    // Worked by hand: 1 and 2 both match, so XOR gives false. "(1 OR 2) AND (3 XOR 4)" is true AND
    // (false XOR false), hence false, while "(1 OR 3) AND ((19) XOR 4)" is true AND (true XOR
    // false), hence true.
    struct Case {
        const char* Text;
        bool Expected;
        // Null where the text is not checked. The printed form quotes the value of "is", puts the
        // values of the other operations in square brackets and drops surplus blanks of the rule.
        const char* Printed;
    } cases[] = {
        {"19 AND 20", true, "family starts [test] AND style ends [LAR]"},
        {"   19   AND  20  ", true, "family starts [test] AND style ends [LAR]"},
        {"3", false, "style starts [Bold]"},
        {"1", true, "family is \"Test Sans\""},
        {"1 XOR 2", false, nullptr},
        {"3 OR 2", true, nullptr},
        {"(1 OR 2) AND (3 XOR 4)", false,
         "(family is \"Test Sans\" OR copyright contains [acme]) AND (style starts [Bold] XOR foundry is "
         "[XXXX])"},
        {"(1 OR 3) AND ((19) XOR 4)", true, nullptr},
    };
    TRuleCompiler compiler(expressions);
    for (const Case& c : cases) {
        std::unique_ptr<TRule> rule = compiler.Compile(c.Text);
        EXPECT_EQ(rule->Evaluate(font), c.Expected) << c.Text;
        if (c.Printed) {
            EXPECT_EQ(rule->ToStringEx(), c.Printed) << c.Text;
        }
    }
    // A rule with one operand is still a full node: it reports roAnd and has a null right side, so
    // code that walks the tree must expect Right() to be null.
    std::unique_ptr<TRule> single = compiler.Compile("3");
    EXPECT_EQ(single->OpCode(), TRuleOpCode::roAnd);
    EXPECT_EQ(single->Right(), nullptr);
    std::unique_ptr<TRule> nested = compiler.Compile("(1 OR 2) AND (3 XOR 4)");
    // Each bracketed part becomes a TSubRule node of its own, which is how the printed text gets
    // its brackets back.
    EXPECT_NE(dynamic_cast<TSubRule*>(nested->Left()), nullptr);
    EXPECT_NE(dynamic_cast<TSubRule*>(nested->Right()), nullptr);
}

TEST(RuleCompiler, ReportsEachErrorWithItsMessage) {
    const TExpressionList expressions = TestExpressions();
    struct Case {
        // Positions in the messages count from 1: in "1 AND !2" the exclamation mark is the
        // seventh character. Operators must be in upper case, and a chain such as "1 AND 2 OR 3"
        // needs brackets, since a level takes one operator.
        const char* Text;
        const char* Message;
    } cases[] = {
        {"1 and 2", "Rule compiler error: Expecting operand at 3"},
        {"1 NAND 2", "Rule exception: Compile error: Unknown operation NAND"},
        {"1 AND 99", "Rule compiler error: Expression does not exist \"99\""},
        {"(1 AND 2", "Rule compiler error: Bracket imbalance"},
        {"1 AND 2)", "Rule compiler error: Bracket mismatch at 8"},
        {"1 AND 2 OR 3", "Rule compiler error: Expression error"},
        {"1 (2)", "Rule compiler error: Unexpected bracket at 3"},
        {"(1 AND) OR 2", "Rule compiler error: Evaluation not completed at 7"},
        {"1 AND", "Rule compiler error: Incomplete expression"},
        {"", "Rule compiler error: Incomplete expression"},
        {"AND 2", "Rule compiler error: Expecting integer at 1"},
        {"!1", "Rule compiler error: Expecting integer at 1"},
        {"1 AND !2", "Rule compiler error: Expecting integer at 7"},
    };
    // The same compiler goes on after each exception, so a failed Compile must leave nothing
    // behind that spoils the next text.
    TRuleCompiler compiler(expressions);
    for (const Case& c : cases) {
        try {
            compiler.Compile(c.Text);
            ADD_FAILURE() << c.Text << " compiled";
        } catch (const ERuleCompilerException& e) {
            // The NAND case arrives as this exception type too, although its text begins with
            // "Rule exception" like an error of the expression layer.
            EXPECT_EQ(e.Message(), c.Message) << c.Text;
        }
    }
}

TEST(RuleExpression, RejectsUnknownKeywordsAndMatchesTagsIgnoringCase) {
    // One object is compiled again and again, twice after a failure, so each Compile has to
    // replace the whole former state.
    TExpression e;
    EXPECT_THROW(e.Compile(1, "colour", "N", "is", "x", "N"), ERuleException);
    try {
        e.Compile(1, "family", "N", "equals", "x", "N");
    } catch (const ERuleException& ex) {
        EXPECT_EQ(ex.Message(), "Compile error: Unknown operation equals");
    }
    TFontFormatInformation font;
    FillTestFont(font);
    // The font's tag is now upper case and the rule value lower case. Ignoring case they match,
    // negation turns that match into false, and the case-sensitive form does not match at all.
    font.fFoundry = "ABCD";
    e.Compile(7, "foundry", "N", "is", "abcd", "N");
    EXPECT_TRUE(e.Evaluate(font));
    e.Compile(7, "foundry", "Y", "is", "abcd", "N");
    EXPECT_FALSE(e.Evaluate(font));
    e.Compile(7, "foundry", "N", "is", "abcd", "Y");
    EXPECT_FALSE(e.Evaluate(font));
    // The text does not show that the expression was compiled as case-sensitive.
    EXPECT_EQ(e.ToStringEx(), "foundry is \"abcd\"");
}

class FoundryDetector : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot.Start();
        fConn = TMainDBMgr::NewConnection("detector_test");
    }
    void TearDown() override { fConn->Disconnect(); }
    std::string Scalar(const std::string& aSQL) { return service::testing::Scalar(*fConn, aSQL); }
    void Exec(const std::string& aSQL) { service::testing::Exec(*fConn, aSQL); }

    // Declared before the connection, so it is destroyed after it.
    service::testing::TDatabaseRoot fRoot;
    std::unique_ptr<TSQLite3Connection> fConn;
};

TEST_F(FoundryDetector, LoadsTheCataloguesOwnRulesAndRegistersAnUnknownVendorOnce) {
    TFoundryDetector detector(*fConn);
    EXPECT_FALSE(detector.Rules().empty());
    TFontFormatInformation font;
    FillTestFont(font);
    font.fFoundry = "QZXW";
    int32_t file = 0, sys = 0;
    detector.CalculateFoundry(font, file, sys);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM foundries_known WHERE name = 'UNKNOWN-QZXW'"), "1");
    EXPECT_EQ(Scalar("SELECT tag FROM foundries_known WHERE name = 'UNKNOWN-QZXW'"), "QZXW");
    // Joining the two columns checks both in one query: process is 'Y' and origin is 2.
    EXPECT_EQ(Scalar("SELECT process || origin FROM foundries_known WHERE name = 'UNKNOWN-QZXW'"), "Y2");
    EXPECT_EQ(std::to_string(file),
              Scalar("SELECT foundry_id FROM foundries_known WHERE name = 'UNKNOWN-QZXW'"));
    EXPECT_EQ(Scalar("SELECT name FROM foundries WHERE id = " + std::to_string(file)), "UNKNOWN-QZXW");
    // No rule matched, which is reported as -1; the 0 passed in does not survive.
    EXPECT_EQ(sys, -1);
    int32_t file2 = 0, sys2 = 0;
    // By now the tag is in foundries_known, so the second call must find that row and return its
    // id instead of adding another.
    detector.CalculateFoundry(font, file2, sys2);
    EXPECT_EQ(file2, file);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM foundries_known WHERE name = 'UNKNOWN-QZXW'"), "1");
    // The rules run for a new tag: an Adobe copyright gives Adobe's foundry.
    font.fFoundry = "QZXV";
    font.fJoinedCopyright = "Copyright Adobe Systems";
    detector.CalculateFoundry(font, file, sys);
    EXPECT_EQ(std::to_string(sys), Scalar("SELECT foundry_id FROM foundries_known WHERE tag = 'ADBE'"));
}

TEST_F(FoundryDetector, KnownTagWithoutProcessingAndType1FontsSkipTheTagRules) {
    Exec("INSERT INTO foundries_expressions (id, field, negate, operation, value, casesens) "
         "VALUES (100, 'family', 'N', 'is', 'Test Sans', 'N')");
    // The rule text is the id of the expression above. The test font's family matches it, so 77
    // comes out whenever the rules are run.
    Exec("INSERT INTO foundries_rules (id, rule, foundry_id) VALUES (0, '100', 77)");
    TFoundryDetector detector(*fConn);
    TFontFormatInformation font;
    FillTestFont(font);
    font.fFoundry = "ADBE";
    int32_t file = 0, sys = 0;
    detector.CalculateFoundry(font, file, sys);
    EXPECT_EQ(std::to_string(file), Scalar("SELECT foundry_id FROM foundries_known WHERE tag = 'ADBE'"));
    // The added rule would have matched, so -1 shows that the rules were not consulted for this
    // known tag.
    EXPECT_EQ(sys, -1);

    // The same font under this tag does reach the rules, which proves that the -1 above came from
    // the tag and not from a rule that failed to match.
    font.fFoundry = "GEM ";
    detector.CalculateFoundry(font, file, sys);
    EXPECT_EQ(sys, 77);

    TPostScriptFontInformation type1;
    type1.fFamilyPref = "Test Sans";
    type1.fFoundry = "ADBE";
    // For a Type 1 font the tag is not looked up: the file foundry is 1 although fFoundry holds a
    // known tag, and the rules still run.
    detector.CalculateFoundry(type1, file, sys);
    EXPECT_EQ(file, 1);
    EXPECT_EQ(sys, 77);
}

TEST_F(FoundryDetector, ARuleThatDoesNotCompileFailsTheDetector) {
    Exec("INSERT INTO foundries_rules (rule, foundry_id) VALUES ('1 AND 2 OR 3', 5)");
    try {
        // The exception must come out of the constructor unchanged; a single bad rule is enough to
        // prevent a detector from being built.
        TFoundryDetector detector(*fConn);
        ADD_FAILURE();
    } catch (const ERuleCompilerException& e) {
        EXPECT_EQ(e.Message(), "Rule compiler error: Expression error");
    }
}

} // namespace
