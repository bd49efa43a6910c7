// Compiles a foundry rule text ("(1 OR 2) AND 3") into a rule tree over the expression list.
#pragma once

#include "service/indexing/rules.h"

#include <cstdint>
#include <memory>
#include <string>

namespace service {

FOUNDATION_EXCEPTION(ERuleCompilerException, Exception);

enum class TRuleCompilerStatus { csNeedLeft, csNeedOp, csNeedRight, csDone };

class TRuleCompiler : public foundation::TObjectEx {
public:
    explicit TRuleCompiler(const TExpressionList& aExpressions) : fExpressions(aExpressions) {}
    FOUNDATION_CLASS(TRuleCompiler, ERuleCompilerException);

    // The compiled top-level rule; every failure is an ERuleCompilerException.
    std::unique_ptr<TRule> Compile(const std::string& aExpression);

private:
    int32_t ReadInteger();
    std::string ReadOperator();
    TBaseRule* ReadExpression();
    [[noreturn]] void Fail(std::string_view aFormat, const foundation::TVarRecs& aArgs = {}) const;

    const TExpressionList& fExpressions;
    uint32_t fSize = 0;
    std::string fData;
    uint32_t fPos = 1;
};

} // namespace service
