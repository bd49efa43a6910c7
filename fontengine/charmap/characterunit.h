// The character list of the Unicode utilities: code points kept as an integer list and written
// as text of single values and ranges ("65-67, 70").
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "foundation/exceptions.h"

#include <string>

namespace fontengine {

FOUNDATION_EXCEPTION(ECharacterSelectionException, TEngineExceptionBase);

class TCharacterSelection : public TIntegerList {
public:
    using TIntegerList::TIntegerList;
    // Parses values and ranges in the program's value format; raises
    // ECharacterSelectionException, keeping what was added before the error.
    void AssignCharactersEx(const std::string& aText);
    // Every character of the text above U+0020, in order.
    void AssignStringEx(const std::string& aText, bool aSymbol);
    // Runs of consecutive values as ranges, in list order.
    std::string ToStringEx() const;
    // Ascending as signed values, in place.
    void SortByValue();
    // Keeps the first of equal values; answers how many went.
    int RemoveDuplicates();
    int SortAndRemoveDuplicates();
    bool MatchesEx(TCharacterSelection& aOther);
};

// A code point as text; with the symbol flag only 0xF020..0xF07E give their ASCII character.
std::string UCS4CharToString(int32_t aCodePoint, bool aSymbol);

} // namespace fontengine
