// Feed bracket markup as the update feed and the dialogs hand it over.
#include "app/ui/richviewubb.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    app::TRichDocument document;
    app::TRichUBBParser parser(&document);
    parser.OnNeedControl = [](const std::string&) -> QWidget* { return nullptr; };
    parser.OnRegisterURL = [](int, const std::string&) {};
    parser.LoadFromString(std::string(reinterpret_cast<const char*>(aData), aSize));
    parser.Parse();
    return 0;
}
