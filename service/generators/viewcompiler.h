// Turns a smart-view definition (INI text with an [ident] and a [fields] section) into one SELECT
// that yields the ids of the matching fonts in a column font_id. Only fixed column names and
// fragments reach the statement: every text of a definition is quoted, every number re-printed.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/inifiles.h"

#include <cstdint>
#include <string>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(EViewCompilerException, Exception);

class TViewCompiler : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TViewCompiler, EViewCompilerException, "Modules.ViewGenerator.Compiler");

    // True with the statement in aOutput; false (aOutput untouched) when compilation raised.
    bool Compile(const std::string& aSource, std::string& aOutput);
    // The parsed definition of the last compilation.
    const foundation::TMemIniFile& Source() const { return fSource; }

    // A value as the compiler reads numbers: decimal, or hexadecimal after "0x"; else aDefault.
    static int32_t ReadInteger(const std::string& aValue, int32_t aDefault);
    // A text as a quoted SQL literal for a LIKE pattern with the backslash as escape character.
    static std::string QuoteLikeText(const std::string& aText);
    // A text as a quoted SQL literal compared with "=" or IN.
    static std::string QuoteText(const std::string& aText);

private:
    void Assemble();
    bool Present(const char* aKey) const;
    std::string Value(const std::string& aKey) const;
    int32_t Integer(const std::string& aKey, int32_t aDefault) const;
    bool Boolean(const std::string& aKey) const { return Integer(aKey, 1) != 0; }
    void AddFamilyJoin();
    void CompileTextField(const char* aKey);
    void CompileFlagField(const char* aKey, const char* aAlias);
    void CompileAvailableField();
    void CompileNumberField(const char* aKey);
    void CompileColorField();
    void CompileFeaturesField();
    void CompileTagsField();

    foundation::TMemIniFile fSource;
    std::string fSelColumns, fJoinTables, fExpressions;
    // GROUP BY and HAVING of included tags; kept apart so that later conditions stay in WHERE.
    std::string fGrouping;
    bool fFamilyJoined = false;
    std::string fOutput;
};

} // namespace service
