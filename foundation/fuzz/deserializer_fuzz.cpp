// Reads arbitrary bytes as a payload: every value is read as the type its letter names and, in
// turn, as each other requested type, so the widening paths and length checks all see hostile
// input. A refusal must be EReadException; anything else is a finding.
#include "foundation/cardinallist.h"
#include "foundation/pointerstream.h"
#include "foundation/serialization.h"

#include <cstddef>
#include <cstdint>

using namespace foundation;

namespace {

void ReadAs(TBinaryDeSerializer& aReader, unsigned aKind) {
    switch (aKind % 20) {
    case 0:
        aReader.ReadAnsiChar();
        break;
    case 1:
        aReader.ReadAnsiString();
        break;
    case 2:
        aReader.ReadBoolean();
        break;
    case 3:
        aReader.ReadByte();
        break;
    case 4:
        aReader.ReadCardinal();
        break;
    case 5:
        aReader.ReadExtended();
        break;
    case 6:
        aReader.ReadInt64();
        break;
    case 7:
        aReader.ReadInteger();
        break;
    case 8:
        aReader.ReadRawByteString();
        break;
    case 9:
        aReader.ReadShortInt();
        break;
    case 10:
        aReader.ReadSingle();
        break;
    case 11:
        aReader.ReadSmallInt();
        break;
    case 12:
        aReader.ReadString();
        break;
    case 13:
        aReader.ReadUInt64();
        break;
    case 14:
        aReader.ReadWideChar();
        break;
    case 15:
        aReader.ReadWideString();
        break;
    case 16:
        aReader.ReadWord();
        break;
    case 17:
        aReader.ReadNull();
        break;
    case 18: {
        uint8_t block[64];
        aReader.ReadBlock(block, sizeof block);
        break;
    }
    default: {
        std::string limited;
        aReader.ReadAnsiString(limited, 3);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize == 0) return 0;
    // The first byte picks how values are requested; the rest is the payload.
    const unsigned mode = aData[0];
    TBinaryDeSerializer reader(aData + 1, int64_t(aSize - 1));
    try {
        for (unsigned i = 0; reader.Remaining() > 0; ++i) {
            char letter = reader.NextTokenType();
            ReadAs(reader, mode & 1 ? unsigned(uint8_t(letter)) + i : mode + i);
        }
    } catch (const EReadException&) {
    }
    TCardinalList list;
    list.DeSerialize(aData + 1, uint32_t(aSize - 1));

    // The same bytes through the pointer stream's typed and length-prefixed reads.
    TPointerStream stream(aData, uint32_t(aSize));
    uint32_t length = 0;
    std::string ansi;
    std::u16string wide;
    while (stream.ReadCardinal(length)) {
        if (!(length & 1 ? stream.ReadWideString(wide, length >> 1)
                         : stream.ReadAnsiString(ansi, length >> 1)))
            stream.Seek(int64_t(length), 1); // forward only, so every turn moves on
        if (stream.Position() >= int64_t(aSize)) break;
    }
    return 0;
}
