// Feed stored preview lines as the settings hand them back.
#include "app/client/previews.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    app::TPreviewList list;
    list.DeSerialize2(std::vector<uint8_t>(aData, aData + aSize));
    if (list.ItemIndex() >= list.Count()) __builtin_trap();
    return 0;
}
