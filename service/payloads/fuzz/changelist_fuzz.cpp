// Feeds arbitrary bytes to the reader of the user-data change list.
#include "service/payloads/changenotification.h"

#include <cstddef>
#include <cstdint>

// The target under a name of its own, so that a test program holding other targets can replay it.
inline int ChangeListFuzz(const uint8_t* aData, size_t aSize) {
    service::TChangeNotificationList list;
    try {
        list.DeSerialize(aData, aSize);
        list.Serialize();
    } catch (const foundation::Exception&) {
    }
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return ChangeListFuzz(aData, aSize);
}
#endif
