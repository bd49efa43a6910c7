// The bounded reader under any bytes and any sequence of reads: the input's first half chooses the
// reads, the second half is the window. A read either succeeds inside the window or fails and
// changes nothing (the short-read rule of bytereader.h); anything else aborts.
#include "foundation/bytereader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace bytereaderfuzz {

inline void Check(bool aHolds) {
    if (!aHolds) std::abort();
}

// One read of the kind aOp names at the reader's position, checked against the window by hand.
template <class T, class F> void ReadOne(foundation::TByteReader& aReader, size_t aWidth, F aRead) {
    const size_t before = aReader.Position();
    T value = T(0x5A);
    const bool fits = aWidth <= aReader.Size() - before;
    Check(aRead(aReader, value) == fits);
    Check(aReader.Position() == (fits ? before + aWidth : before));
    if (!fits) Check(value == T(0x5A));
}

inline int Input(const uint8_t* aData, size_t aSize) {
    const size_t half = aSize / 2;
    const uint8_t* ops = aData;
    foundation::TByteReader reader(aData + half, aSize - half);
    for (size_t i = 0; i + 1 < half; i += 2) {
        const uint8_t op = ops[i], arg = ops[i + 1];
        switch (op % 10) {
        case 0:
            ReadOne<uint8_t>(reader, 1, [](auto& r, auto& v) { return r.ReadU8(v); });
            break;
        case 1:
            ReadOne<uint16_t>(reader, 2, [](auto& r, auto& v) { return r.ReadU16(v); });
            break;
        case 2:
            ReadOne<uint32_t>(reader, 3, [](auto& r, auto& v) { return r.ReadU24(v); });
            break;
        case 3:
            ReadOne<uint32_t>(reader, 4, [](auto& r, auto& v) { return r.ReadU32(v); });
            break;
        case 4:
            ReadOne<uint64_t>(reader, 8, [](auto& r, auto& v) { return r.ReadU64LE(v); });
            break;
        case 5: {
            const size_t before = reader.Position();
            Check(reader.Seek(arg) == (arg <= reader.Size()));
            if (arg > reader.Size()) Check(reader.Position() == before);
            break;
        }
        case 6: {
            // A read at an offset equals a read after a seek there, and leaves the position.
            const size_t before = reader.Position();
            uint32_t at = 7, sought = 7;
            const bool ok = reader.ReadU32At(arg, at);
            Check(reader.Position() == before);
            foundation::TByteReader other(reader.Memory(), reader.Size());
            const bool ok2 = other.Seek(arg) && other.ReadU32(sought);
            Check(ok == ok2 && at == sought);
            break;
        }
        case 7: {
            foundation::TByteReader sub;
            const size_t length = ops[i + 1] % 16;
            const bool inside = arg <= reader.Size() && length <= reader.Size() - arg;
            Check(reader.SubWindow(arg, length, sub) == inside);
            if (inside) Check(sub.Size() == length && sub.Memory() == reader.Memory() + arg);
            const foundation::TByteReader cut = reader.Window(arg, length);
            Check(cut.Size() <= length && cut.Memory() >= reader.Memory() &&
                  cut.Memory() + cut.Size() <= reader.Memory() + reader.Size());
            break;
        }
        case 8: {
            uint8_t buffer[16];
            const size_t before = reader.Position(), count = arg % 17;
            Check(reader.Read(buffer, count) == (count <= reader.Size() - before));
            break;
        }
        default: {
            const size_t left = reader.Remaining();
            Check(reader.Skip(arg) == (arg <= left));
            break;
        }
        }
        Check(reader.Position() <= reader.Size());
    }
    return 0;
}

} // namespace bytereaderfuzz

#ifndef BYTEREADER_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return bytereaderfuzz::Input(aData, aSize);
}
#endif
