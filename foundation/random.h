// Random numbers, fills and GUIDs. The values come from a source that tests can replace.
#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    bool operator==(const TGUID&) const = default;
};
static_assert(sizeof(TGUID) == 16);

// Where random values come from.
class IRandomSource {
public:
    virtual ~IRandomSource() = default;
    virtual uint32_t NextCardinal() = 0;
};

// Installs the source for the whole process (nullptr restores the system's generator); returns
// the previous one. Meant for tests.
IRandomSource* SetRandomSource(IRandomSource* aSource);

uint32_t RandomCardinal();
// 4 bytes at a time from one RandomCardinal each while 4 or more remain, then each remaining
// byte from the low byte of one further RandomCardinal.
void RandomFill(void* aBuffer, size_t aLength);
// The 16 bytes as four little-endian RandomCardinal words.
void CreateRandomGUID(TGUID& aGUID);

} // namespace foundation
