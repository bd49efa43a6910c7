// A face's cmap table as the font list reads it to choose a preview line: damaged tables give what
// could be read, never a fault or a line of characters the table does not map.
#include "app/preview/previewline.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize > 0x100000) return 0;
    const std::vector<char32_t> codes =
        app::CmapCharacters(std::string_view(reinterpret_cast<const char*>(aData), aSize));
    if (!std::is_sorted(codes.begin(), codes.end())) __builtin_trap();
    const QString line = app::ChoosePreviewLine("Quick Brown Fox", {&codes, QString(), false});
    if (line != "Quick Brown Fox")
        for (char32_t code : line.toUcs4())
            if (!std::binary_search(codes.begin(), codes.end(), code)) __builtin_trap();
    return 0;
}
