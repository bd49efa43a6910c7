#include "service/payloads/fontpreview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace service;

TEST(FontPreview, ReadingRefusesASizeBeyondItsBytes) {
    TFontPreview preview;
    preview.CollectionId = 3;
    preview.ResBlob = {1, 2, 3};
    std::string bytes = preview.Serialize();
    TFontPreview back;
    back.DeSerialize(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(back.ResBlob, preview.ResBlob);
    // The size field sits after the id (6 bytes) and the flag (3 bytes) and its own letter.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + 10, &huge, 4);
    EXPECT_THROW(back.DeSerialize(bytes.data(), uint32_t(bytes.size())), std::exception);
}
