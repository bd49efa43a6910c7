// Feeds arbitrary bytes to the reader of the group item payload.
#include "foundation/exceptions.h"
#include "service/payloads/groupitem.h"

#include <cstddef>
#include <cstdint>

// The target under a name of its own, so that a test program holding other targets can replay it.
inline int GroupItemFuzz(const uint8_t* aData, size_t aSize) {
    service::TGroupItem item;
    try {
        item.DeSerialize(aData, aSize);
        item.Serialize();
    } catch (const foundation::Exception&) {
    }
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return GroupItemFuzz(aData, aSize);
}
#endif
