#include "foundation/serialization.h"

namespace foundation {

void TBinarySerializer::WriteHeader(char aLetter, int64_t aSize) {
    // A longer value would be cut to the low 32 bits and corrupt everything after it.
    if (HasLengthField(aLetter) && (aSize < 0 || aSize > int64_t(UINT32_MAX)))
        RaiseFmt("Value of %d bytes is too long", {aSize});
    WriteData(&aLetter, 1);
    if (HasLengthField(aLetter)) {
        uint32_t length = uint32_t(aSize);
        WriteData(&length, 4);
    }
}

void TBinarySerializer::WriteFooter(char) {
    char separator = kValueSeparator;
    WriteData(&separator, 1);
}

void TBinaryDeSerializer::ReadHeader(char& aLetter, uint32_t& aLength) {
    InternalRead(&aLetter, 1);
    aLength = 0;
    if (HasLengthField(aLetter)) InternalRead(&aLength, 4);
}

void TBinaryDeSerializer::ReadFooter() {
    char separator;
    InternalRead(&separator, 1);
    if (separator != kValueSeparator) Raise("Expecting \"|\"");
}

char TBinaryDeSerializer::NextTokenType() {
    char letter;
    InternalPeek(&letter, 1);
    return letter;
}

} // namespace foundation
