// Feeds arbitrary bytes to the reader of the user-data change list.
#include "service/library/changenotification.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    service::TChangeNotificationList list;
    try {
        list.DeSerialize(aData, aSize);
        list.Serialize();
    } catch (const foundation::Exception&) {
    }
    return 0;
}
