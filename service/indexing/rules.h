// The foundry rules: expressions test one text field of a font; rules combine two operands (expressions
// or bracketed sub-rules) with AND, OR or XOR.
#pragma once

#include "foundation/exceptions.h"
#include "service/db/db.h"
#include "service/fontfiles/fontinformation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(ERuleException, Exception);

enum class TRuleOpCode { roAnd, roOr, roXor };
enum class TExpressionField { efCopyright, efFamily, efStyle, efFoundry };
enum class TExpressionOpCode { eoContains, eoStartsWith, eoIs, eoEndsWith };

class TBaseRule : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TBaseRule, ERuleException);
    virtual bool Evaluate(const TFontFormatInformation& aFontInformation) const = 0;
    virtual std::string ToStringEx() const = 0;
};

class TExpression : public TBaseRule {
public:
    FOUNDATION_CLASS(TExpression);
    // Raises "Compile error: Unknown field %s" / "Compile error: Unknown operation %s".
    void Compile(int32_t aExprId, const std::string& aField, const std::string& aNegate,
                 const std::string& aOp, const std::string& aValue, const std::string& aCase);
    // Keeps a row whose field this service does not know: it is listed under its id but matches no font.
    void CompileUnknownField(int32_t aExprId);
    bool Evaluate(const TFontFormatInformation& aFontInformation) const override;
    std::string ToStringEx() const override;

    int32_t ExpressionId() const { return fExprId; }

private:
    std::string FieldText(const TFontFormatInformation& aFontInformation) const;

    TExpressionOpCode fOpCode = TExpressionOpCode::eoContains;
    TExpressionField fField = TExpressionField::efCopyright;
    bool fCaseSens = false;
    bool fNegate = false;
    int32_t fExprId = 0;
    std::string fValue;
    bool fFieldKnown = true;
};

class TExpressionList : public std::vector<std::unique_ptr<TExpression>> {
public:
    // Raises "Failed to prepare query: %s" / "Failed to execute query: %s".
    void LoadFromDatabase(TDBConnection& aConn);
    TExpression* Find(int32_t aExpressionId) const;
};

class TRule : public TBaseRule {
public:
    explicit TRule(TRule* aParent = nullptr) : fParent(aParent) {}
    ~TRule() override;
    FOUNDATION_CLASS(TRule);
    bool Evaluate(const TFontFormatInformation& aFontInformation) const override;
    std::string ToStringEx() const override;
    // Raises "Compile error: Unknown operation %s".
    void SetOpCode(const std::string& aOpCode);
    void SetOpCode(TRuleOpCode aOpCode) { fOpCode = aOpCode; }

    // A sub-rule operand is owned by the rule; an expression belongs to the expression list.
    void SetLeft(TBaseRule* aLeft) { fLeft = aLeft; }
    void SetRight(TBaseRule* aRight) { fRight = aRight; }
    TBaseRule* Left() const { return fLeft; }
    TBaseRule* Right() const { return fRight; }
    TRule* Parent() const { return fParent; }
    TRuleOpCode OpCode() const { return fOpCode; }
    int32_t Result() const { return fResult; }
    void SetResult(int32_t aResult) { fResult = aResult; }
    void SetNegLeft(bool aValue) { fNegLeft = aValue; }
    void SetNegRight(bool aValue) { fNegRight = aValue; }

private:
    TBaseRule* fLeft = nullptr;
    TBaseRule* fRight = nullptr;
    bool fNegLeft = false;
    bool fNegRight = false;
    int32_t fResult = 0;
    TRule* fParent;
    TRuleOpCode fOpCode = TRuleOpCode::roAnd;
};

class TSubRule : public TRule {
public:
    using TRule::TRule;
    FOUNDATION_CLASS(TSubRule);
};

class TRuleList : public std::vector<std::unique_ptr<TRule>> {
public:
    // Compiles every row; a rule that does not compile raises the compiler's exception.
    void LoadFromDatabase(const TExpressionList& aExpressions, TDBConnection& aConn);
};

} // namespace service
