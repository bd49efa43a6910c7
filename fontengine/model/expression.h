// Metric expressions of a glyph layer: numbers, the four operators, parentheses, min, max and
// abs; every other name goes to the creator's callback. Evaluation never raises.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fontengine {

enum TExpressionDestination { edLSB, edRSB, edAW, edTSB, edBSB, edAH };

enum class TExpressionTokenType {
    etUnknown,
    etEOS,
    etSpace,
    etComma,
    etNumber,
    etCallback,
    etPlus,
    etMinus,
    etMultiply,
    etDivide,
    etMin,
    etMax,
    etAbs,
    etLeftParenthesis,
    etRightParenthesis
};

class TBasicExpression;
// Resolves a name or a function of names: sets aValid and aValue (both false and 0 on entry).
using TBasicExpressionCallback = std::function<void(
    TBasicExpression& aSender, TExpressionDestination aDestination, const std::string& aFunction,
    const std::vector<std::string>& aParams, bool& aValid, double& aValue)>;

class TBasicExpression {
public:
    TBasicExpression(TBasicExpressionCallback aCallback, TExpressionDestination aDestination)
        : fCallback(std::move(aCallback)), fDestination(aDestination) {}
    // True when the whole text parsed without error; Value then holds the result, halves to even.
    bool Process(const std::string& aInput);
    int Value() const { return fValue; }

private:
    void NextToken();
    void ReadToken();
    void ReadName();
    std::string ReadParameter();
    void ReadCallbackParameters();
    double Expression();
    double Term();
    double Factor();
    bool Expect(TExpressionTokenType aType);
    char At(size_t aPos) const { return aPos < fInput.size() ? fInput[aPos] : '\0'; }
    bool AtEnd() const { return fNextCharPos >= fInput.size(); }

    TBasicExpressionCallback fCallback;
    TExpressionDestination fDestination;
    std::string fInput;
    bool fFailed = false;
    int fValue = 0;
    std::string fFunction;
    std::vector<std::string> fCallbackParams;
    TExpressionTokenType fTokenType = TExpressionTokenType::etUnknown;
    double fNumber = 0;
    size_t fNextCharPos = 0; // 0-based here
    int fDepth = 0;
};

} // namespace fontengine
