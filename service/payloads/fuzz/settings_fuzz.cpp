// Feeds arbitrary bytes to the settings store as a full form and as a change form.
#include "service/payloads/settings.h"

#include <cstddef>
#include <cstdint>

namespace {
class TFuzzSettings : public service::TCustomSettings {
public:
    void SaveChanges() override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    std::string bytes(reinterpret_cast<const char*>(aData), aSize);
    TFuzzSettings full, changes;
    try {
        full.Deserialize(bytes);
        full.Serialize();
    } catch (const foundation::Exception&) {
    }
    try {
        changes.DeserializeDirty(bytes);
        changes.SerializeDirty();
    } catch (const foundation::Exception&) {
    }
    return 0;
}
