/*
 * Loads the foundry expressions from the database and evaluates them, alone or combined in rules,
 * against a font's information. Each row is compiled from its text columns into enum codes and
 * flags, so evaluation no longer parses keywords. Rules form a tree: evaluating one evaluates its
 * operands, which are expressions or further rules, and joins the two results with its operator.
 * Rules hold plain pointers to their operands, so an expression must stay in its list for as long
 * as a rule refers to it.
 */
#include "service/indexing/rules.h"

#include "foundation/strings.h"

namespace service {

using foundation::AnsiUpperCase;

namespace {

// Gives back the same words that Compile accepts, so the two must be changed together.
const char* FieldKeyword(TExpressionField aField) {
    switch (aField) {
    case TExpressionField::efCopyright:
        return "copyright";
    case TExpressionField::efFamily:
        return "family";
    case TExpressionField::efStyle:
        return "style";
    case TExpressionField::efFoundry:
        return "foundry";
    }
    return "";
}

const char* OpKeyword(TExpressionOpCode aOp) {
    switch (aOp) {
    case TExpressionOpCode::eoContains:
        return "contains";
    case TExpressionOpCode::eoStartsWith:
        return "starts";
    case TExpressionOpCode::eoIs:
        return "is";
    case TExpressionOpCode::eoEndsWith:
        return "ends";
    }
    return "";
}

const char* RuleOpKeyword(TRuleOpCode aOp) {
    switch (aOp) {
    case TRuleOpCode::roAnd:
        return "AND";
    case TRuleOpCode::roOr:
        return "OR";
    case TRuleOpCode::roXor:
        return "XOR";
    }
    return "";
}

bool StartsWith(std::string_view aText, std::string_view aValue) {
    return aText.size() >= aValue.size() && aText.compare(0, aValue.size(), aValue) == 0;
}

bool EndsWith(std::string_view aText, std::string_view aValue) {
    // The size test comes first because the subtraction is unsigned: a text of 4 characters and a
    // value of 8 would wrap to a huge offset and make compare throw. An empty value matches every
    // text.
    return aText.size() >= aValue.size() &&
           aText.compare(aText.size() - aValue.size(), aValue.size(), aValue) == 0;
}

} // namespace

// The field is checked before the operation, so a row with both unknown reports the field;
// LoadFromDatabase relies on this to keep such a row. Keywords must match exactly, in lower case.
void TExpression::Compile(int32_t aExprId, const std::string& aField, const std::string& aNegate,
                          const std::string& aOp, const std::string& aValue, const std::string& aCase) {
    fExprId = aExprId;
    if (aField == "copyright")
        fField = TExpressionField::efCopyright;
    else if (aField == "family")
        fField = TExpressionField::efFamily;
    else if (aField == "style")
        fField = TExpressionField::efStyle;
    else if (aField == "foundry")
        fField = TExpressionField::efFoundry;
    else
        RaiseFmt("Compile error: Unknown field %s", {aField});
    if (aOp == "contains")
        fOpCode = TExpressionOpCode::eoContains;
    else if (aOp == "starts")
        fOpCode = TExpressionOpCode::eoStartsWith;
    else if (aOp == "is")
        fOpCode = TExpressionOpCode::eoIs;
    else if (aOp == "ends")
        fOpCode = TExpressionOpCode::eoEndsWith;
    else
        RaiseFmt("Compile error: Unknown operation %s", {aOp});
    // Only an upper-case "Y" sets a flag; any other text, including an empty one, leaves it off.
    fNegate = aNegate == "Y";
    fCaseSens = aCase == "Y";
    fValue = aValue;
    fFieldKnown = true;
}

void TExpression::CompileUnknownField(int32_t aExprId) {
    fExprId = aExprId;
    fFieldKnown = false;
}

std::string TExpression::FieldText(const TFontFormatInformation& aInfo) const {
    switch (fField) {
    case TExpressionField::efCopyright:
        return aInfo.fJoinedCopyright;
    case TExpressionField::efFamily:
        return aInfo.fFamilyPref;
    case TExpressionField::efStyle:
        return aInfo.fSubFamilyPref;
    case TExpressionField::efFoundry:
        // Only the first four characters take part: "ABCDE" is tested as "ABCD", so an "is" value
        // of five characters cannot match. A shorter foundry is used whole.
        return aInfo.fFoundry.substr(0, 4);
    }
    return std::string();
}

bool TExpression::Evaluate(const TFontFormatInformation& aFontInformation) const {
    // Returns ahead of the negation below, which would otherwise turn the failed test into a
    // match.
    if (!fFieldKnown) return false;
    std::string text = FieldText(aFontInformation);
    std::string value = fValue;
    // Both sides are folded on local copies, so "Sans" contains "sans" here while fValue keeps its
    // spelling for ToStringEx.
    if (!fCaseSens) {
        text = AnsiUpperCase(text);
        value = AnsiUpperCase(value);
    }
    bool result = false;
    switch (fOpCode) {
    case TExpressionOpCode::eoContains:
        result = text.find(value) != std::string::npos;
        break;
    case TExpressionOpCode::eoStartsWith:
        result = StartsWith(text, value);
        break;
    case TExpressionOpCode::eoIs:
        result = text == value;
        break;
    case TExpressionOpCode::eoEndsWith:
        result = EndsWith(text, value);
        break;
    }
    return fNegate ? !result : result;
}

std::string TExpression::ToStringEx() const {
    std::string s =
        std::string(FieldKeyword(fField)) + " " + (fNegate ? "not " : "") + OpKeyword(fOpCode) + " ";
    // The delimiters show the case mode: quotes for case-sensitive, brackets for insensitive, as
    // in style not ends [Bold].
    return s + (fCaseSens ? "\"" + fValue + "\"" : "[" + fValue + "]");
}

void TExpressionList::LoadFromDatabase(TDBConnection& aConn) {
    // Frees the old expressions first, so pointers obtained from Find before a reload are dangling
    // afterwards. If a later step raises, the list holds only the rows read so far.
    clear();
    TDBQuery* query = aConn.NewQuery();
    std::unique_ptr<TDBQuery> owner(query);
    std::unique_ptr<TDBResultSet> res = aConn.NewResultSet();
    foundation::TObjectEx log;
    if (!query->Prepare(std::string_view("SELECT * FROM foundries_expressions ORDER BY id")))
        throw ERuleException(foundation::Format("Failed to prepare query: %s", {aConn.GetLastError()}));
    if (!query->Execute(res.get()))
        throw ERuleException(foundation::Format("Failed to execute query: %s", {aConn.GetLastError()}));
    TDBRow* row;
    while (res->FetchRow(row)) {
        auto expression = std::make_unique<TExpression>();
        // Fields are read by position, so the table's column order matters: id, field, negate,
        // operation, value, case.
        const int32_t id = row->GetFieldByIndex(0)->GetAsInteger();
        const std::string field = row->GetFieldByIndex(1)->GetAsWideString();
        try {
            expression->Compile(id, field, row->GetFieldByIndex(2)->GetAsWideString(),
                                row->GetFieldByIndex(3)->GetAsWideString(),
                                row->GetFieldByIndex(4)->GetAsWideString(),
                                row->GetFieldByIndex(5)->GetAsWideString());
        } catch (const ERuleException& e) {
            // The catalogue's own upgrades store a field this service does not read ("trademark"):
            // refusing the row would stop the indexer for good, so the expression stays but never matches.
            if (field == "copyright" || field == "family" || field == "style" || field == "foundry") throw;
            log.LogError(e.Message());
            expression->CompileUnknownField(id);
        }
        push_back(std::move(expression));
    }
}

// Linear search returning the first match, or null when the id is absent. The list keeps ownership
// of the result.
TExpression* TExpressionList::Find(int32_t aExpressionId) const {
    for (const auto& e : *this)
        if (e->ExpressionId() == aExpressionId) return e.get();
    return nullptr;
}

TRule::~TRule() {
    // The cast tells ownership apart: an operand that is itself a rule is deleted here, which
    // takes its whole subtree along, while an expression is left to its list.
    if (dynamic_cast<TRule*>(fLeft)) delete fLeft;
    if (dynamic_cast<TRule*>(fRight)) delete fRight;
}

bool TRule::Evaluate(const TFontFormatInformation& aFontInformation) const {
    // A missing left operand counts as false before the negation is applied.
    bool left = fLeft && fLeft->Evaluate(aFontInformation);
    if (fNegLeft) left = !left;
    // With no right operand this stays true and fNegRight is ignored, so under the default AND a
    // rule with one operand yields just its left result.
    bool right = true;
    if (fRight) {
        right = fRight->Evaluate(aFontInformation);
        if (fNegRight) right = !right;
    }
    switch (fOpCode) {
    case TRuleOpCode::roAnd:
        return left && right;
    case TRuleOpCode::roOr:
        return left || right;
    case TRuleOpCode::roXor:
        return left != right;
    }
    return false;
}

std::string TRule::ToStringEx() const {
    auto operand = [](const TBaseRule* aOperand) {
        if (!aOperand) return std::string();
        // Only sub-rules get brackets, which keeps the grouping readable, as in (family is [A] OR
        // family is [B]) AND style is [C].
        if (dynamic_cast<const TSubRule*>(aOperand)) return "(" + aOperand->ToStringEx() + ")";
        return aOperand->ToStringEx();
    };
    std::string s = operand(fLeft);
    if (fRight) s += std::string(" ") + RuleOpKeyword(fOpCode) + " " + operand(fRight);
    return s;
}

// Accepts the upper-case words that RuleOpKeyword prints; on any other text it raises and the
// previous operator stays.
void TRule::SetOpCode(const std::string& aOpCode) {
    if (aOpCode == "AND")
        fOpCode = TRuleOpCode::roAnd;
    else if (aOpCode == "OR")
        fOpCode = TRuleOpCode::roOr;
    else if (aOpCode == "XOR")
        fOpCode = TRuleOpCode::roXor;
    else
        RaiseFmt("Compile error: Unknown operation %s", {aOpCode});
}

} // namespace service
