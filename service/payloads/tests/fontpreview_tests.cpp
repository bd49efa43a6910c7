/*
 * Checks the binary form of font previews, which carry either the font's bytes or a path to them.
 * One test spoils the size field of a single preview, the other sends a list of both kinds through
 * the wire and then cuts it short.
 */
#include "service/payloads/fontpreview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

TEST(FontPreview, ListCarriesBytesAndPathsAndKeepsWhatReadBeforeAFault) {
    TFontPreviewList list;
    list.push_back(std::make_unique<TFontPreview>());
    list.back()->CollectionId = 17;
    // The zero and 0xFF bytes show that the blob travels as raw bytes, not as text.
    list.back()->ResBlob = {0, 1, 0xFF};
    list.push_back(std::make_unique<TFontPreview>());
    list.back()->CollectionId = -17;
    list.back()->ByPath = true;
    list.back()->ResPath = "/fonts/ü.ttf";
    const std::string bytes = list.Serialize();

    TFontPreviewList back;
    back.DeSerialize(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->CollectionId, 17);
    EXPECT_FALSE(back[0]->ByPath);
    EXPECT_EQ(back[0]->ResBlob, list[0]->ResBlob);
    EXPECT_EQ(back[1]->CollectionId, -17);
    EXPECT_TRUE(back[1]->ByPath);
    EXPECT_EQ(back[1]->ResPath, "/fonts/ü.ttf");

    TFontPreviewList cut;
    EXPECT_THROW(cut.DeSerialize(bytes.data(), uint32_t(bytes.size() - 3)), std::exception);
    // The missing 3 bytes belong to the second preview. The first was complete and already in the
    // list when the reader raised, so it stays.
    EXPECT_EQ(cut.size(), 1u);
}
