// The serialiser pair every payload uses: each value is its type letter, a 32-bit length for
// strings and blocks, its data and the separator "|".
#pragma once

#include "foundation/readerwriter.h"

namespace foundation {

inline constexpr char kValueSeparator = '|';

class TBinarySerializer : public TBinaryWriter {
public:
    FOUNDATION_CLASS(TBinarySerializer);
    // Raises EWriteException for a string or block too long for its 32-bit length.
    void WriteHeader(char aLetter, int64_t aSize) override;
    void WriteFooter(char aLetter) override;
};

class TBinaryDeSerializer : public TBinaryReader {
public:
    using TBinaryReader::TBinaryReader;
    FOUNDATION_CLASS(TBinaryDeSerializer);
    void ReadHeader(char& aLetter, uint32_t& aLength) override;
    // Raises "Expecting \"|\"" when the separator is missing.
    void ReadFooter() override;
    // The next value's type letter, not consumed.
    char NextTokenType();
};

// The deserialiser of grids whose values stay where they are: each read hands out the bytes in
// place, for fields that point into the data instead of copying it.
class TVirtualDeserializer : public TBinaryDeSerializer {
public:
    using TBinaryDeSerializer::TBinaryDeSerializer;
    FOUNDATION_CLASS(TVirtualDeserializer);
    // The next aSize bytes in place; the cursor moves past them. Fewer bytes left raise, as every
    // raw read of the reader does, before anything moves.
    const uint8_t* VirtRead(int64_t aSize) {
        const uint8_t* at = fCursor;
        InternalSkip(aSize);
        return at;
    }
};

} // namespace foundation
