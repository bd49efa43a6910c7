// Feed documents as the update checker downloads them.
#include "app/client/xml.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    app::TXMLDocument doc;
    try {
        doc.LoadFromStream(std::string(reinterpret_cast<const char*>(aData), aSize));
    } catch (const app::EXMLException&) {
    }
    return 0;
}
