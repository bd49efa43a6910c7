/*
 * Runs expressions as a metrics field would receive them and checks result, failure and the
 * questions put to the callback. TNames stands in for the font: it answers a few names by fixed
 * rules and logs each call as text. Valid expressions get that callback, while the failing ones
 * get none.
 */
#include "fontengine/model/expression.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace fontengine;

namespace {
// Answers "self" with 100 and a bare name with its length times 10; records what it was asked.
struct TNames {
    std::vector<std::string> Asked;
    TBasicExpressionCallback Callback() {
        return [this](TBasicExpression&, TExpressionDestination, const std::string& aFunction,
                      const std::vector<std::string>& aParams, bool& aValid, double& aValue) {
            std::string call = aFunction + "(";
            for (const auto& p : aParams)
                call += p + ";";
            Asked.push_back(call + ")");
            if (aFunction == "self" && aParams.empty()) aValid = true, aValue = 100;
            // A bare name arrives with an empty function name and itself as the only parameter.
            if (aFunction.empty() && aParams.size() == 1)
                aValid = true, aValue = 10.0 * double(aParams[0].size());
            if (aFunction == "lsb") aValid = true, aValue = 7;
        };
    }
};
} // namespace

TEST(BasicExpression, EvaluatesTheCasesOfTheGrammar) {
    // Halves round to even: 3.5 gives 4 and 2.5 gives 2. Spaces decide what a minus is: "A - 10"
    // is 10 less 10, while "A-10" is one name of four letters, hence 40. A leading "+=" works on
    // self, 100 + 20.
    const std::pair<const char*, int> good[] = {
        {"=100", 100},     {"(10+5)*2", 30},
        {"7/2", 4},        {"5/2", 2},
        {"max(3,4)", 4},   {"min(3,4)", 3},
        {"abs(-7)", 7},    {"--5", 5},
        {"+=20", 120},     {"-=20", 80},
        {"A - 10", 0},     {"A-10", 40},
        {"\"H\" * 2", 20}, {"lsb(\"H\", Bold)", 7},
        {"  1.5 * 2 ", 3}, {"max( 1 , abs(2-5))", 3},
    };
    for (auto [text, value] : good) {
        TNames names;
        TBasicExpression e(names.Callback(), edLSB);
        EXPECT_TRUE(e.Process(text)) << text;
        EXPECT_EQ(e.Value(), value) << text;
    }
    const char* bad[] = {"",   "=",        "10/0",  "10/(2-2)", "max (3,4)", "\"H", "1 2", "1\t",
                         "1a", "max(3 4)", "abs(3", "(1",       "lsb(A",     "?",   "B"};
    for (const char* text : bad) {
        TBasicExpression e(nullptr, edAW);
        EXPECT_FALSE(e.Process(text)) << text;
    }
}

TEST(BasicExpression, HandsNamesToTheCallbackAsWritten) {
    TNames names;
    TBasicExpression e(names.Callback(), edRSB);
    EXPECT_TRUE(e.Process("+=lsb(H, Bold) + A-10 + self()"));
    // "+=" asks for self() before anything else, so self() appears twice. Each parameter is logged
    // with a semicolon behind it.
    EXPECT_EQ(names.Asked, (std::vector<std::string>{"self()", "lsb(H;Bold;)", "(A-10;)", "self()"}));
}

TEST(BasicExpression, NumbersIgnoreTheLocaleAndDeepNestingFails) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copies the name, since the next setlocale call may overwrite the returned text.
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    TBasicExpression e(nullptr, edAH);
    // German uses a decimal comma; a parser that followed the locale would stop after the 2.
    EXPECT_TRUE(e.Process("2.5*2"));
    EXPECT_EQ(e.Value(), 5);
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Must come back as a plain failure instead of exhausting the stack, for brackets and for
    // repeated signs alike.
    EXPECT_FALSE(e.Process(std::string(100000, '(') + "1" + std::string(100000, ')')));
    EXPECT_FALSE(e.Process(std::string(100000, '-') + "1"));
}
