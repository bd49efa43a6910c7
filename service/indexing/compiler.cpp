#include "service/indexing/compiler.h"

#include <vector>

namespace service {

void TRuleCompiler::Fail(std::string_view aFormat, const foundation::TVarRecs& aArgs) const {
    throw ERuleCompilerException(foundation::Format(aFormat, aArgs));
}

int32_t TRuleCompiler::ReadInteger() {
    const uint32_t start = fPos;
    int64_t value = 0;
    while (fPos <= fSize && fData[fPos - 1] >= '0' && fData[fPos - 1] <= '9') {
        value = value * 10 + (fData[fPos - 1] - '0');
        if (value > INT32_MAX) Fail("Rule compiler error: Expecting integer at %d", {int32_t(start)});
        ++fPos;
    }
    if (fPos == start) Fail("Rule compiler error: Expecting integer at %d", {int32_t(start)});
    return int32_t(value);
}

std::string TRuleCompiler::ReadOperator() {
    const uint32_t start = fPos;
    while (fPos <= fSize && fData[fPos - 1] >= 'A' && fData[fPos - 1] <= 'Z')
        ++fPos;
    if (fPos == start) Fail("Rule compiler error: Expecting operand at %d", {int32_t(start)});
    return fData.substr(start - 1, fPos - start);
}

TBaseRule* TRuleCompiler::ReadExpression() {
    const int32_t id = ReadInteger();
    TExpression* expression = fExpressions.Find(id);
    if (!expression) Fail("Rule compiler error: Expression does not exist \"%d\"", {id});
    return expression;
}

std::unique_ptr<TRule> TRuleCompiler::Compile(const std::string& aExpression) {
    fData = aExpression;
    fSize = uint32_t(fData.size());
    fPos = 1;
    auto top = std::make_unique<TRule>();
    // Sub-rules not yet attached to their parent; freed with the partly built rule on failure.
    std::vector<std::unique_ptr<TRule>> open;
    TRule* current = top.get();
    std::vector<TRuleCompilerStatus> stack{TRuleCompilerStatus::csNeedLeft};
    auto pop = [&stack]() {
        TRuleCompilerStatus s = stack.empty() ? TRuleCompilerStatus::csDone : stack.back();
        if (!stack.empty()) stack.pop_back();
        return s;
    };
    try {
        while (fPos <= fSize) {
            const char c = fData[fPos - 1];
            if (c == ' ') {
                ++fPos;
            } else if (c == '(') {
                const TRuleCompilerStatus s = stack.empty() ? TRuleCompilerStatus::csDone : stack.back();
                if (s != TRuleCompilerStatus::csNeedLeft && s != TRuleCompilerStatus::csNeedRight)
                    Fail("Rule compiler error: Unexpected bracket at %d", {int32_t(fPos)});
                open.push_back(std::make_unique<TSubRule>(current));
                current = open.back().get();
                stack.push_back(TRuleCompilerStatus::csNeedLeft);
                ++fPos;
            } else if (c == ')') {
                TRule* parent = current->Parent();
                if (!parent) Fail("Rule compiler error: Bracket mismatch at %d", {int32_t(fPos)});
                switch (pop()) {
                case TRuleCompilerStatus::csNeedOp:
                    current->SetOpCode(TRuleOpCode::roAnd);
                    break;
                case TRuleCompilerStatus::csDone:
                    break;
                default:
                    Fail("Rule compiler error: Evaluation not completed at %d", {int32_t(fPos)});
                }
                std::unique_ptr<TRule> sub = std::move(open.back());
                open.pop_back();
                switch (pop()) {
                case TRuleCompilerStatus::csNeedLeft:
                    parent->SetLeft(sub.release());
                    stack.push_back(TRuleCompilerStatus::csNeedOp);
                    break;
                case TRuleCompilerStatus::csNeedRight:
                    parent->SetRight(sub.release());
                    stack.push_back(TRuleCompilerStatus::csDone);
                    break;
                default:
                    Fail("Rule compiler error: Evaluation not completed at %d", {int32_t(fPos)});
                }
                current = parent;
                ++fPos;
            } else {
                switch (pop()) {
                case TRuleCompilerStatus::csNeedLeft:
                    current->SetLeft(ReadExpression());
                    stack.push_back(TRuleCompilerStatus::csNeedOp);
                    break;
                case TRuleCompilerStatus::csNeedOp:
                    current->SetOpCode(ReadOperator());
                    stack.push_back(TRuleCompilerStatus::csNeedRight);
                    break;
                case TRuleCompilerStatus::csNeedRight:
                    current->SetRight(ReadExpression());
                    stack.push_back(TRuleCompilerStatus::csDone);
                    break;
                case TRuleCompilerStatus::csDone:
                    Fail("Rule compiler error: Expression error");
                }
            }
        }
        if (current != top.get()) Fail("Rule compiler error: Bracket imbalance");
        switch (pop()) {
        case TRuleCompilerStatus::csNeedOp:
            current->SetOpCode(TRuleOpCode::roAnd);
            break;
        case TRuleCompilerStatus::csDone:
            break;
        default:
            Fail("Rule compiler error: Incomplete expression");
        }
    } catch (const ERuleCompilerException&) {
        throw;
    } catch (const ERuleException& e) {
        Fail("Rule exception: %s", {e.Message()});
    }
    return top;
}

void TRuleList::LoadFromDatabase(const TExpressionList& aExpressions, TDBConnection& aConn) {
    clear();
    TDBQuery* query = aConn.NewQuery();
    std::unique_ptr<TDBQuery> owner(query);
    std::unique_ptr<TDBResultSet> res = aConn.NewResultSet();
    if (!query->Prepare(std::string_view("SELECT * FROM foundries_rules ORDER BY id")))
        throw ERuleException(foundation::Format("Failed to prepare query: %s", {aConn.GetLastError()}));
    if (!query->Execute(res.get()))
        throw ERuleException(foundation::Format("Failed to execute query: %s", {aConn.GetLastError()}));
    TRuleCompiler compiler(aExpressions);
    TDBRow* row;
    while (res->FetchRow(row)) {
        std::unique_ptr<TRule> rule = compiler.Compile(row->GetFieldByIndex(1)->GetAsWideString());
        rule->SetResult(row->GetFieldByIndex(2)->GetAsInteger());
        push_back(std::move(rule));
    }
}

} // namespace service
