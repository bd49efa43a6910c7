// Feeds arbitrary bytes to the font operator's readers of outside bytes: the first byte picks
// the PERF payload, a session client's answer list or a font file's faces.
#include "service/fontops/operatornode.h"
#include "service/payloads/remotefontop.h"

#include "platform/fonts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize == 0) return 0;
    const uint8_t* data = aData + 1;
    const size_t size = aSize - 1;
    switch (aData[0] % 3) {
    case 0: {
        service::TManagedRef<service::TVQKDXCommand> packet =
            service::TManagedRef<service::TVQKDXCommand>::Adopt(
                service::TVQKDXCommand::CreateCopyBuffer(data, uint32_t(size)));
        try {
            service::TManagedRef<service::TPipeFontOperatorNodeRequest>::Adopt(
                new service::TPipeFontOperatorNodeRequest(packet.get(), 4, nullptr));
        } catch (const std::exception&) {
        }
        break;
    }
    case 1: {
        service::TRemoteFontOpList list;
        list.DeSerialize(data, size);
        list.Serialize();
        break;
    }
    default:
        platform::ReadFontFaces(data, size);
        break;
    }
    return 0;
}
