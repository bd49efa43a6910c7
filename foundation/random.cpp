#include "foundation/random.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace foundation {

namespace {

// The system's generator: these values name vault archives and handshake sessions, so they must
// not be predictable from the clock.
class TSystemRandomSource : public IRandomSource {
public:
    uint32_t NextCardinal() override {
        uint32_t value = 0;
        auto* p = reinterpret_cast<uint8_t*>(&value);
        size_t done = 0;
        while (done < sizeof value) {
            ssize_t n = getrandom(p + done, sizeof value - done, 0);
            if (n > 0)
                done += size_t(n);
            else if (n < 0 && errno != EINTR)
                return std::random_device{}();
        }
        return value;
    }
};

TSystemRandomSource gSystemSource;
std::atomic<IRandomSource*> gSource{nullptr};

} // namespace

IRandomSource* SetRandomSource(IRandomSource* aSource) {
    return gSource.exchange(aSource);
}

uint32_t RandomCardinal() {
    IRandomSource* source = gSource.load();
    return source ? source->NextCardinal() : gSystemSource.NextCardinal();
}

void RandomFill(void* aBuffer, size_t aLength) {
    auto* p = static_cast<uint8_t*>(aBuffer);
    while (aLength >= 4) {
        uint32_t value = RandomCardinal();
        std::memcpy(p, &value, 4); // little-endian host
        p += 4;
        aLength -= 4;
    }
    while (aLength > 0) {
        *p++ = uint8_t(RandomCardinal());
        --aLength;
    }
}

void CreateRandomGUID(TGUID& aGUID) {
    uint32_t words[4];
    for (uint32_t& w : words)
        w = RandomCardinal();
    std::memcpy(&aGUID, words, sizeof aGUID);
}

} // namespace foundation
