/*
 * Pins the byte layouts of the stream readers and writers, and of the byte swapping beside them.
 * Readers get a memory stream over literal bytes; writers run inside Written, which returns what
 * they wrote, and Hex makes those bytes legible when a comparison fails. Short input is met in two
 * ways that must stay apart: plain integers fill up with zeros, while counted Unicode strings and
 * sized streams throw.
 */
#include "testutil.h"

#include "fontengine/base/byteswapping.h"
#include "fontengine/base/streamhelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fontengine;
using testutil::Bytes;
using testutil::Hex;
using testutil::Written;

TEST(StreamHelpers, F2Dot14ReadsTheSignedIntegerPartAndFraction) {
    // The value is a signed 16-bit number divided by 16384, so 7F FF is 32767 / 16384. Such
    // quotients are exact in a double, which allows comparison without a tolerance.
    const std::pair<std::string, double> cases[] = {
        {Bytes({0x7F, 0xFF}), 1.99993896484375},
        {Bytes({0x80, 0x00}), -2.0},
        {Bytes({0xC0, 0x00}), -1.0},
        {Bytes({0x40, 0x00}), 1.0},
    };
    for (const auto& [bytes, value] : cases) {
        TMemoryStream s(bytes);
        EXPECT_EQ(ReadF2Dot14(s), value) << Hex(bytes);
    }
}

TEST(StreamHelpers, F2Dot14WritesRoundedTiesToEvenAndClamped) {
    // One unit is 1/16384. So 1/32768 is half a unit and goes to the even 0, and 3/32768 is one
    // and a half and goes to 2. NaN ends up at the lower limit.
    const std::pair<double, std::string> cases[] = {
        {2.5, Bytes({0x7F, 0xFF})},          {-3.0, Bytes({0x80, 0x00})},
        {1.0 / 32768, Bytes({0x00, 0x00})},  {3.0 / 32768, Bytes({0x00, 0x02})},
        {-1.0 / 65536, Bytes({0x00, 0x00})}, {NAN, Bytes({0x80, 0x00})},
    };
    for (const auto& [value, bytes] : cases) {
        // A structured binding cannot be captured by a lambda before C++20, hence the copy.
        const double v = value;
        EXPECT_EQ(Hex(Written([&](TStream& s) { WriteF2Dot14(s, v); })), Hex(bytes)) << value;
    }
}

TEST(StreamHelpers, FixedReadsMajorAndMinor) {
    TMemoryStream one(Bytes({0, 1, 0, 0}));
    TFixedRec v = ReadFixed(one);
    EXPECT_EQ(v.Major, 1);
    EXPECT_EQ(v.Minor, 0);
    TMemoryStream otto("OTTO");
    v = ReadFixed(otto);
    EXPECT_EQ(v.Major, 0x4F54);
    EXPECT_EQ(v.Minor, 0x544F);
    EXPECT_EQ(Written([&](TStream& s) { WriteFixed(s, v); }), "OTTO");
    // The major part is the floor and the minor part a positive fraction: -1.5 is -2 plus 0x8000 /
    // 65536.
    EXPECT_EQ(Hex(Written([](TStream& s) { WriteFixedFromDouble(s, -1.5); })), "FF FE 80 00");
}

TEST(StreamHelpers, IntegersAreBigEndianAndReadersZeroFillAtTheEnd) {
    TMemoryStream s(Bytes({0xFF, 0xFE, 0x01, 0x02, 0x03, 0x80}));
    EXPECT_EQ(ReadInt16BE(s), -2);
    EXPECT_EQ(ReadUInt24BE(s), 0x010203u);
    EXPECT_EQ(ReadUInt16BE(s), 0x8000) << "the missing byte reads as zero";
    EXPECT_EQ(ReadUInt16BE(s), 0) << "nothing left";
    EXPECT_EQ(Hex(Written([](TStream& w) {
                  // Writers keep the low bits and drop the rest without complaint: 0x12345678
                  // loses its 12, and 0x1FF becomes FF.
                  WriteUInt24BE(w, 0x12345678);
                  WriteInt32BE(w, -1);
                  WriteByte(w, 0x1FF);
              })),
              "34 56 78 FF FF FF FF FF");
}

TEST(StreamHelpers, UIntNBEReadsOneToFourBytes) {
    // The byte count is clamped to 1 to 4, so 0 reads one byte and 7 reads four.
    const std::pair<int, uint32_t> cases[] = {{0, 0x01},     {1, 0x01},       {2, 0x0102},
                                              {3, 0x010203}, {4, 0x01020304}, {7, 0x01020304}};
    for (auto [n, value] : cases) {
        TMemoryStream s(Bytes({1, 2, 3, 4, 5}));
        EXPECT_EQ(ReadUIntNBE(s, n), value) << n;
    }
}

TEST(StreamHelpers, TagsKeepEveryByteAndSortAsNumbers) {
    TMemoryStream s(Bytes({'c', 'v', 't', ' ', 'a', 0, 'b', 'c'}));
    EXPECT_EQ(ReadTag(s), "cvt ");
    // The explicit length is needed because the literal would otherwise end at its zero byte.
    EXPECT_EQ(ReadTag(s), std::string("a\0bc", 4));
    EXPECT_EQ(TagToUInt32("head"), 0x68656164u);
    EXPECT_TRUE(TagsEqual("cvt ", "cvt "));
    EXPECT_FALSE(TagsEqual("head", "HEAD"));
    EXPECT_LT(TagToUInt32("OS/2"), TagToUInt32("cmap"));
}

TEST(StreamHelpers, LongDateTimeUsesTheLow32BitsOnly) {
    EXPECT_DOUBLE_EQ(LongDateTimeToDateTime(0), 1462.0); // 1904-01-01
    // The bit above the low 32 is dropped, and the remaining 86400 seconds are one day. The reader
    // itself, checked below, keeps the full 64 bits.
    EXPECT_DOUBLE_EQ(LongDateTimeToDateTime((int64_t(1) << 32) + 86400), 1463.0);
    EXPECT_EQ(DateTimeToLongDateTime(1463.0), 86400);
    TMemoryStream s(Bytes({0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(ReadLongDateTime(s), (int64_t(1) << 32) + 2);
}

TEST(StreamHelpers, StringsTravelInTheirStreamForms) {
    // This form counts bytes, big-endian, so two characters give 4. WriteUnicodeString below
    // counts characters, little-endian.
    EXPECT_EQ(Hex(Written([](TStream& s) { WriteUTF16BEStringWithLength(s, u"Ab"); })), "00 04 00 41 00 62");
    TMemoryStream s(Bytes({0, 4, 0, 0x41, 0, 0x62, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(ReadUTF16BEStringWithLength(s), u"Ab");
    EXPECT_EQ(ReadByteCountedString(s), "abc");
    EXPECT_EQ(Hex(Written([](TStream& w) { WriteUnicodeString(w, u"A"); })), "01 00 00 00 41 00");

    TMemoryStream shortString(Bytes({5, 'a'}));
    EXPECT_EQ(ReadByteCountedString(shortString), "a") << "a count beyond the bytes reads what is there";
    TMemoryStream hostile(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}));
    EXPECT_THROW(ReadUnicodeString(hostile), foundation::EReadError);
}

TEST(StreamHelpers, SizedStreamsCarryTheirLength) {
    TMemoryStream source("xyz");
    std::string bytes = Written([&](TStream& s) { WriteSizedStream(s, source); });
    EXPECT_EQ(Hex(bytes), "00 00 00 03 78 79 7A");
    TMemoryStream in(bytes), target("old");
    ReadSizedStream(in, target);
    EXPECT_EQ(target.AsBytes(), "xyz");
    TMemoryStream truncated(Bytes({0, 0, 0, 9, 'a'}));
    EXPECT_THROW(ReadSizedStream(truncated, target), foundation::EReadError);
}

TEST(StreamHelpers, SearchRangeFollowsTheDirectoryRule) {
    EXPECT_EQ(CalcSearchRange(0, 16), (TSearchHeader{0, 0, 0}));
    EXPECT_EQ(CalcSearchRange(1, 16), (TSearchHeader{16, 0, 0}));
    // The largest power of two within 12 is 8, so the range is 8 * 16 = 128, the selector is 3 and
    // the shift is 192 - 128 = 64.
    EXPECT_EQ(CalcSearchRange(12, 16), (TSearchHeader{128, 3, 64}));
    EXPECT_EQ(CalcSearchRange(16, 16), (TSearchHeader{256, 4, 0}));
}

TEST(StreamHelpers, PaddingChecksumsAndComparisons) {
    TMemoryStream s("abcde");
    s.SetPosition(5);
    PadStreamToBoundary(s, 4);
    EXPECT_EQ(s.Size(), 8);
    for (uint8_t boundary : {0, 1}) {
        PadStreamToBoundary(s, boundary);
        EXPECT_EQ(s.Size(), 8);
    }
    // The sum runs over big-endian 32-bit words, so the second term also shows that the padding
    // after e is zero.
    EXPECT_EQ(CalcTableChecksum(s, 0, 8), 0x61626364u + 0x65000000u);
    EXPECT_TRUE(SameStreamContent(TMemoryStream(), TMemoryStream()));
    EXPECT_FALSE(SameStreamContent(TMemoryStream("a"), TMemoryStream("b")));
    EXPECT_EQ(CompareBooleans(true, false), 1);
    EXPECT_EQ(CompareDoubles(1, 2), -1);
    EXPECT_EQ(ClampToUInt16(70000), 65535);
    EXPECT_EQ(ClampToInt16(-40000), -32768);
}

TEST(ByteSwapping, SwapsInPlaceAndRefusesOddCounts) {
    uint8_t buffer[4] = {1, 2, 3, 4};
    try {
        // The count is in bytes, and 3 is refused before anything is swapped. The exception is not
        // a FontException, so handlers for that type do not catch it.
        ByteSwapWords(buffer, 3);
        FAIL() << "no exception";
    } catch (const foundation::Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid swap count");
        EXPECT_EQ(dynamic_cast<const FontException*>(&e), nullptr);
    }
    EXPECT_EQ(buffer[0], 1);
    ByteSwapWords(buffer, 0);
    ByteSwapWords(buffer, 4);
    EXPECT_EQ(Hex(std::string(buffer, buffer + 4)), "02 01 04 03");
    EXPECT_THROW(ByteSwapLongs(buffer, 2), foundation::Exception);
    EXPECT_EQ(ReverseWords64(0x0001000200030004ull), 0x0004000300020001ull);
    EXPECT_EQ(SwapEndian64(0x0102030405060708ull), 0x0807060504030201ull);
}
