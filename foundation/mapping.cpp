#include "foundation/mapping.h"

namespace foundation {

bool TUnicodeMapping::RequiresPositiveAW() const {
    switch (GeneralCategory) {
    case gcUppercaseLetter:
    case gcLowercaseLetter:
    case gcTitlecaseLetter:
    case gcOtherLetter:
    case gcSpacingMark:
    case gcDecimalNumber:
    case gcLetterNumber:
    case gcOtherNumber:
    case gcConnectorPunctuation:
    case gcDashPunctuation:
    case gcOpenPunctuation:
    case gcClosePunctuation:
    case gcInitialPunctuation:
    case gcFinalPunctuation:
    case gcMathSymbol:
    case gcCurrencySymbol:
    case gcOtherSymbol:
    case gcSpaceSeparator:
        return true;
    default:
        return false;
    }
}

} // namespace foundation
