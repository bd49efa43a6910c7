// Font information of a Type 1 font from its PFM header and its PFB program.
#pragma once

#include "service/fontfiles/fontinformation.h"

namespace service {

class TPostScriptProgramFont;

class TPostScriptFontInformation : public TFontFormatInformation {
public:
    FOUNDATION_CLASS(TPostScriptFontInformation);
    void ExtractFromFont(TFontFormat* aFont) override;

private:
    void ExtractFromProgram(TPostScriptProgramFont& aFont);
};

} // namespace service
