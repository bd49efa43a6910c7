/*
 * Evaluates a metric expression by recursive descent, straight from the text with no tree in
 * between. Process prepares the text, reads the first token and calls Expression, which calls
 * Term, which calls Factor; the last calls back into Expression for brackets and functions. Each
 * level expects the current token to be loaded already and leaves the first token it did not use.
 * Errors do not stop the parse: they set fFailed, which stays set until the next Process, and the
 * value computed after that is discarded.
 */
#include "fontengine/model/expression.h"

#include <cmath>
#include <cstdlib>

namespace fontengine {

namespace {
using T = TExpressionTokenType;

// Deeper nesting than any metric needs would only exhaust the stack.
constexpr int cMaxDepth = 64;

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// A minus sign, dot or underscore counts as part of a name, so "a-b" is one name while "a - b" is
// a subtraction. Digits are allowed from the second character on.
bool IsNameChar(char c, bool aFirst) {
    return IsLetter(c) || c == '-' || c == '.' || c == '_' || (!aFirst && IsDigit(c));
}

// Decimal digits with an optional fraction, independent of the locale.
double DecimalValue(const std::string& aText) {
    // For "12.34" the digits before the dot build 1, then 12; those after it add 3 * 0.1 and 4 *
    // 0.01.
    double value = 0, scale = 1;
    bool fraction = false;
    for (char c : aText) {
        if (c == '.') {
            fraction = true;
            continue;
        }
        if (fraction)
            value += (c - '0') * (scale /= 10);
        else
            value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

bool TBasicExpression::Process(const std::string& aInput) {
    std::string text = aInput;
    // The compound forms become a call of the function "self", which the callback has to resolve:
    // "+=10" is parsed as "self()+10". They are tested before the plain "=".
    if (text.starts_with("+="))
        text.replace(0, 2, "self()+");
    else if (text.starts_with("-="))
        text.replace(0, 2, "self()-");
    else if (text.starts_with("="))
        text.erase(0, 1);
    fFailed = false;
    fInput = text;
    fNextCharPos = 0;
    fDepth = 0;
    double result = 0;
    try {
        NextToken();
        result = Expression();
    } catch (...) {
        // Exceptions from the callback end here as well and count as a failed expression.
        fFailed = true;
    }
    // The range test also keeps the conversion to int defined. With the default rounding mode 2.5
    // gives 2 and 3.5 gives 4.
    if (!fFailed && std::isfinite(result) && std::fabs(result) < 2147483647.0)
        fValue = int(std::nearbyint(result));
    else
        fFailed = true;
    // Text left over is an error too: "1+2)" stores 3 but returns false, so Value counts only
    // after a true result.
    return !fFailed && fTokenType == T::etEOS;
}

void TBasicExpression::NextToken() {
    do
        ReadToken();
    while (fTokenType == T::etSpace);
}

void TBasicExpression::ReadToken() {
    fFunction.clear();
    fCallbackParams.clear();
    if (AtEnd()) {
        fTokenType = T::etEOS;
        return;
    }
    const size_t start = fNextCharPos;
    const char c = fInput[fNextCharPos];
    if (c == ' ') {
        while (At(fNextCharPos) == ' ')
            ++fNextCharPos;
        fTokenType = T::etSpace;
    } else if (IsDigit(c)) {
        while (IsDigit(At(fNextCharPos)))
            ++fNextCharPos;
        if (At(fNextCharPos) == '.') {
            ++fNextCharPos;
            while (IsDigit(At(fNextCharPos)))
                ++fNextCharPos;
        }
        fNumber = DecimalValue(fInput.substr(start, fNextCharPos - start));
        fTokenType = T::etNumber;
    } else if (c == '"') {
        ++fNextCharPos;
        size_t nameStart = fNextCharPos;
        while (IsNameChar(At(fNextCharPos), fNextCharPos == nameStart))
            ++fNextCharPos;
        // A quoted name arrives as the single parameter of a callback token whose function is
        // empty, just like a bare name.
        std::string name = fInput.substr(nameStart, fNextCharPos - nameStart);
        if (At(fNextCharPos) != '"')
            fFailed = true;
        else
            ++fNextCharPos;
        fCallbackParams.push_back(name);
        fTokenType = T::etCallback;
    } else if (IsLetter(c)) {
        ReadName();
    } else {
        ++fNextCharPos;
        switch (c) {
        case '(':
            fTokenType = T::etLeftParenthesis;
            break;
        case ')':
            fTokenType = T::etRightParenthesis;
            break;
        case '*':
            fTokenType = T::etMultiply;
            break;
        case '+':
            fTokenType = T::etPlus;
            break;
        case ',':
            fTokenType = T::etComma;
            break;
        case '-':
            fTokenType = T::etMinus;
            break;
        case '/':
            fTokenType = T::etDivide;
            break;
        default:
            fTokenType = T::etUnknown;
        }
    }
}

void TBasicExpression::ReadName() {
    const size_t start = fNextCharPos;
    while (IsLetter(At(fNextCharPos)))
        ++fNextCharPos;
    // Only letters directly followed by "(" form a function. Otherwise the position goes back to
    // the start, because a bare name may go on with digits, dots or minus signs that this scan
    // stopped at.
    if (At(fNextCharPos) == '(') {
        fFunction = fInput.substr(start, fNextCharPos - start);
        ++fNextCharPos;
        while (At(fNextCharPos) == ' ')
            ++fNextCharPos;
    } else {
        fNextCharPos = start;
    }
    if (fFunction == "min" || fFunction == "max" || fFunction == "abs") {
        // The opening parenthesis is already consumed here, so Factor goes straight on to the
        // first argument.
        fTokenType = fFunction == "min" ? T::etMin : fFunction == "max" ? T::etMax : T::etAbs;
        return;
    }
    ReadCallbackParameters();
    fTokenType = T::etCallback;
}

void TBasicExpression::ReadCallbackParameters() {
    if (fFunction.empty()) {
        std::string name = ReadParameter();
        if (!name.empty()) fCallbackParams.push_back(name);
        return;
    }
    for (;;) {
        std::string param = ReadParameter();
        // Empty parameters are dropped, so "self()" passes none and "f(a,,b)" passes two. The end
        // of the text reads as '\0' and ends the loop as a failure.
        if (!param.empty()) fCallbackParams.push_back(param);
        const char c = At(fNextCharPos);
        if (c == ')') {
            ++fNextCharPos;
            return;
        }
        if (c != ',') {
            fFailed = true;
            return;
        }
        ++fNextCharPos;
    }
}

std::string TBasicExpression::ReadParameter() {
    while (At(fNextCharPos) == ' ')
        ++fNextCharPos;
    const bool quoted = At(fNextCharPos) == '"';
    if (quoted) ++fNextCharPos;
    const size_t start = fNextCharPos;
    while (IsNameChar(At(fNextCharPos), fNextCharPos == start))
        ++fNextCharPos;
    std::string name = fInput.substr(start, fNextCharPos - start);
    if (quoted) {
        if (At(fNextCharPos) == '"') {
            ++fNextCharPos;
        } else {
            fFailed = true;
            name.clear();
        }
    }
    while (At(fNextCharPos) == ' ')
        ++fNextCharPos;
    return name;
}

bool TBasicExpression::Expect(TExpressionTokenType aType) {
    if (fTokenType == aType) return true;
    fFailed = true;
    return false;
}

double TBasicExpression::Expression() {
    if (++fDepth > cMaxDepth) {
        fFailed = true;
        // An unknown token stops the operator loops of the callers, so the recursion unwinds.
        fTokenType = T::etUnknown;
        --fDepth;
        return 0;
    }
    double value = Term();
    // Looping instead of recursing makes the operators group from the left: "10-4-3" is 3.
    while (!fFailed && (fTokenType == T::etPlus || fTokenType == T::etMinus)) {
        const bool plus = fTokenType == T::etPlus;
        NextToken();
        double right = Term();
        value = plus ? value + right : value - right;
    }
    --fDepth;
    return value;
}

double TBasicExpression::Term() {
    double value = Factor();
    while (fTokenType == T::etMultiply || fTokenType == T::etDivide) {
        const bool multiply = fTokenType == T::etMultiply;
        NextToken();
        double right = Factor();
        if (multiply)
            value *= right;
        else if (right == 0)
            fFailed = true;
        else
            value /= right;
    }
    return value;
}

double TBasicExpression::Factor() {
    // Chains of signs such as "---5" recurse without passing through Expression, so the depth is
    // tested here too.
    if (fDepth > cMaxDepth) {
        fFailed = true;
        return 0;
    }
    switch (fTokenType) {
    case T::etNumber: {
        double value = fNumber;
        NextToken();
        return value;
    }
    case T::etCallback: {
        bool valid = false;
        double value = 0;
        // Copies, because both members are rewritten whenever another token is read.
        const std::string function = fFunction;
        const std::vector<std::string> params = fCallbackParams;
        if (fCallback) fCallback(*this, fDestination, function, params, valid, value);
        NextToken();
        // A name that the callback does not confirm, or any name when there is no callback, fails
        // the whole expression.
        if (!valid) fFailed = true;
        return valid ? value : 0;
    }
    case T::etPlus:
    case T::etMinus: {
        const bool minus = fTokenType == T::etMinus;
        NextToken();
        // The sign applies to the next factor only, so "-2*3" is (-2)*3 and "2*-3" is accepted.
        ++fDepth;
        double value = Factor();
        --fDepth;
        return minus ? -value : value;
    }
    case T::etMin:
    case T::etMax: {
        const bool isMin = fTokenType == T::etMin;
        NextToken();
        double first = Expression();
        Expect(T::etComma);
        NextToken();
        double second = Expression();
        if (Expect(T::etRightParenthesis)) NextToken();
        if (isMin) return first > second ? second : first;
        return second > first ? second : first;
    }
    case T::etAbs: {
        NextToken();
        double value = Expression();
        if (Expect(T::etRightParenthesis)) NextToken();
        return std::fabs(value);
    }
    case T::etLeftParenthesis: {
        NextToken();
        double value = Expression();
        if (Expect(T::etRightParenthesis)) NextToken();
        return value;
    }
    default:
        fFailed = true;
        return 0;
    }
}

} // namespace fontengine
