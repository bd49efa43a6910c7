// Feed font bytes as the service hands them to the font cache: read, rename, write back.
#include "app/preview/lightfont.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    foundation::TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(aData), aSize));
    try {
        app::TSimpleTrueTypeFont font;
        font.LoadFromStream(stream);
        if (font.CanChangeFontName()) font.SetFontName("TMP1R1");
        foundation::TMemoryStream out;
        font.SaveToStream(out);
    } catch (const foundation::Exception&) {
    }
    return 0;
}
