// Feeds arbitrary bytes to the readers of the user-data node's payloads and request record fields.
#include "foundation/exceptions.h"
#include "service/payloads/userdatapayload.h"

#include <cstddef>
#include <cstdint>

// The target under a name of its own, so that a test program holding other targets can replay it.
inline int UserdataPayloadFuzz(const uint8_t* aData, size_t aSize) {
    auto read = [&](auto aPayload) {
        try {
            aPayload.DeSerialize(aData, aSize);
            aPayload.Serialize();
        } catch (const foundation::Exception&) {
        }
    };
    read(service::TFontTagData());
    read(service::TFontTagDataById());
    read(service::TFontExportData());
    read(service::TFontNoteData());
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return UserdataPayloadFuzz(aData, aSize);
}
#endif
