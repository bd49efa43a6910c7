// Decides a font's two foundries: the file foundry from its vendor tag, and the system foundry from
// the catalogue's rules. A vendor tag never seen before is registered on the fly.
#pragma once

#include "service/indexing/compiler.h"
#include "service/indexing/known.h"
#include "service/indexing/rules.h"

#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EFoundryDetectorException, Exception);

class TFoundryDetector : public foundation::TObjectEx {
public:
    // Loads expressions, rules and known tags through aConn, and prepares the insert of new tags.
    explicit TFoundryDetector(TDBConnection& aConn);
    ~TFoundryDetector() override;
    FOUNDATION_CLASS(TFoundryDetector, EFoundryDetectorException);

    void CalculateFoundry(const TFontFormatInformation& aFontInformation, int32_t& aFileFoundry,
                          int32_t& aSysFoundry);

    const TExpressionList& Expressions() const { return fExpressions; }
    const TRuleList& Rules() const { return fRules; }
    const TKnownFoundryList& Known() const { return fKnown; }

private:
    TExpressionList fExpressions;
    TRuleList fRules;
    TKnownFoundryList fKnown;
    TDBConnection& fConn;
    TDBQuery* fNewFoundry = nullptr;
};

} // namespace service
