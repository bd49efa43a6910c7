// The font list's description of a font, built from a font node, as other parts of the program
// receive it.
#pragma once

#include "service/payloads/fontinformation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

class TBasicFontInfo {
public:
    int32_t fFontId = 0;
    int32_t fCollectionId = 0;
    std::string fFullFontName;
    service::TFontType fFontType = service::ftUnknown;
};

using TBasicFontList = std::vector<std::unique_ptr<TBasicFontInfo>>;

} // namespace app
