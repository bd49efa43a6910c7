/*
 * Pins down the bytes that TBinarySerializer writes and what TBinaryDeSerializer accepts back. A
 * value is a type letter, its content with the low byte first and a closing "|"; strings put a
 * four-byte length before their content. Most tests write with one class and read with the other
 * in the same order, because each read moves a cursor forward; others use handmade bytes to reach
 * damaged or unusual input. A read may convert to a type that can take the stored one and
 * otherwise raises EReadException. The last test covers TVirtualDeserializer, which returns
 * pointers into the caller's data.
 */
#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace foundation;

namespace {

// Two digits per byte with blanks between them, so a mismatch in an expectation can be read byte
// by byte. The loop variable is unsigned because a negative char would be widened to an int such
// as FFFFFFE9 before it is printed.
std::string Hex(const std::string& aBytes) {
    std::string out;
    // Room for two digits, the blank and the terminating zero.
    char buf[4];
    for (unsigned char c : aBytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Gives the message of the refused read, or an empty string when the read succeeds. It works on a
// reader of its own, so the caller's cursor stays put; an exception of another type is not caught
// and fails the test.
std::string ReadError(const std::string& aBytes, const std::function<void(TBinaryDeSerializer&)>& aRead) {
    TBinaryDeSerializer reader(aBytes);
    try {
        aRead(reader);
    } catch (const EReadException& e) {
        return e.Message();
    }
    return "";
}

} // namespace

TEST(BinarySerializer, WritesTheDocumentedExampleByteForByte) {
    TBinarySerializer w;
    w.Write(int32_t(5));
    w.Write("ab");
    w.WriteNull();
    w.Write(true);
    // 69 is "i" and 05 00 00 00 its value; 55 is "U" with length 4, which counts bytes and not the
    // two characters; 30 is the null, with no content; 62 is "b". Together 6 + 10 + 2 + 3 = 21
    // bytes.
    EXPECT_EQ(Hex(w.AsRawByteString()), "69 05 00 00 00 7C 55 04 00 00 00 61 00 62 00 7C 30 7C 62 01 7C");
    EXPECT_EQ(w.GetBytes().size(), 21u);
}

TEST(BinarySerializer, EmptyStringIsLetterZeroLengthAndSeparator) {
    TBinarySerializer w;
    w.WriteString("");
    EXPECT_EQ(Hex(w.AsRawByteString()), "55 00 00 00 00 7C");
    TBinaryDeSerializer r(w.AsRawByteString());
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(BinarySerializer, GrowsBy64KiBOrByTheValueSize) {
    TBinarySerializer w;
    EXPECT_EQ(w.MaxSize(), 65536);
    std::string small(65000, 'x');
    w.WriteRawByteString(small);
    w.WriteRawByteString(small);
    // Two strings of 65000 bytes exceed the first 65536, so the second one adds another 64 KiB.
    EXPECT_EQ(w.MaxSize(), 131072);
    std::string big(200000, 'y');
    w.WriteBlock(big.data(), int64_t(big.size()));
    // The block is larger than one 64 KiB step, so the buffer grows by the block's 200000 bytes
    // instead.
    EXPECT_EQ(w.MaxSize(), 131072 + 200000);
    TBinaryDeSerializer r(w.AsRawByteString());
    EXPECT_EQ(r.ReadRawByteString(), small);
    EXPECT_EQ(r.ReadRawByteString(), small);
    // ReadBlock fills memory the caller provides, so the string must have its full size
    // beforehand.
    std::string back(big.size(), '\0');
    r.ReadBlock(back.data(), int64_t(back.size()));
    EXPECT_EQ(back, big);
}

TEST(BinarySerializer, EveryTypeRoundTrips) {
    TBinarySerializer w;
    w.Write('Z');
    // The text is UTF-8 here but stored in code page 1252. It survives the round trip because the
    // page has both the accented letter and the euro sign.
    w.WriteAnsiString("Caf\xC3\xA9 \xE2\x82\xAC");
    w.Write(false);
    w.Write(uint8_t(200));
    w.Write(uint32_t(0xDEADBEEF));
    w.Write(2.5);
    w.Write(int32_t(-7));
    // Needs more than 32 bits, so a read that dropped the upper half would show.
    w.Write(int64_t(-1) << 40);
    // The explicit length keeps the zero byte; from a plain literal the string would end before it
    // and be empty.
    w.WriteRawByteString(std::string("\x00\xFF", 2));
    w.Write(int8_t(-3));
    w.Write(1.25f);
    w.Write(int16_t(-300));
    w.Write(char16_t(0x263A));
    // The first character lies beyond U+FFFF and takes two UTF-16 units, which the reads must keep
    // together.
    w.WriteString("\xF0\x9F\x98\x80 x");
    w.Write(uint16_t(65000));
    w.Write(uint64_t(0xFFFFFFFFFFFFFFFFull));
    w.WriteNull();

    TBinaryDeSerializer r(w.GetBytes());
    EXPECT_EQ(r.ReadAnsiChar(), 'Z');
    // Only looks at the next letter: the string read that follows still finds its value complete.
    EXPECT_EQ(r.NextTokenType(), 'A');
    EXPECT_EQ(r.ReadAnsiString(), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_EQ(r.ReadByte(), 200);
    EXPECT_EQ(r.ReadCardinal(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadExtended(), 2.5);
    EXPECT_EQ(r.ReadInteger(), -7);
    EXPECT_EQ(r.ReadInt64(), int64_t(-1) << 40);
    EXPECT_EQ(r.ReadRawByteString(), std::string("\x00\xFF", 2));
    EXPECT_EQ(r.ReadShortInt(), -3);
    EXPECT_EQ(r.ReadSingle(), 1.25f);
    EXPECT_EQ(r.ReadSmallInt(), -300);
    EXPECT_EQ(r.ReadWideChar(), char16_t(0x263A));
    EXPECT_EQ(r.ReadWideString(), u"\U0001F600 x");
    EXPECT_EQ(r.ReadWord(), 65000);
    EXPECT_EQ(r.ReadUInt64(), 0xFFFFFFFFFFFFFFFFull);
    r.ReadNull();
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(BinarySerializer, AnsiStringsUseCodePage1252) {
    TBinarySerializer w;
    // e-acute, euro sign, a character the code page lacks.
    w.WriteAnsiString("\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");
    // Length 3, one byte per character: E9, 80 for the euro sign and 3F, a question mark, for the
    // character the page lacks. That loss is final, so reading back gives "?" as well.
    EXPECT_EQ(Hex(w.AsRawByteString()), "41 03 00 00 00 E9 80 3F 7C");
    // Read as a string, an 8-bit value converts from the code page too.
    TBinaryDeSerializer r(w.AsRawByteString());
    EXPECT_EQ(r.ReadString(), "\xC3\xA9\xE2\x82\xAC?");
}

// One row per (stored value, requested type): the converted value, or the conversion refusal.
TEST(BinaryDeSerializer, WideningTable) {
    struct Stored {
        char letter;
        std::function<void(TBinarySerializer&)> write;
    };
    // The integers all have every bit set. Read as unsigned they give the largest value of their
    // width, read as signed -1, which shows how each conversion treats the sign.
    const std::vector<Stored> stored = {
        {'B', [](TBinarySerializer& w) { w.Write(uint8_t(0xFF)); }},
        {'S', [](TBinarySerializer& w) { w.Write(int8_t(-1)); }},
        {'m', [](TBinarySerializer& w) { w.Write(uint16_t(0xFFFF)); }},
        {'s', [](TBinarySerializer& w) { w.Write(int16_t(-1)); }},
        {'c', [](TBinarySerializer& w) { w.Write(uint32_t(0xFFFFFFFF)); }},
        {'i', [](TBinarySerializer& w) { w.Write(int32_t(-1)); }},
        {'C', [](TBinarySerializer& w) { w.Write(uint64_t(0xFFFFFFFFFFFFFFFFull)); }},
        {'I', [](TBinarySerializer& w) { w.Write(int64_t(-1)); }},
        {'f', [](TBinarySerializer& w) { w.Write(-1.0f); }},
        {'E', [](TBinarySerializer& w) { w.Write(-1.0); }},
    };
    // Each requested type yields its result widened to a double for comparison (NaN = refused).
    struct Requested {
        char letter;
        std::function<double(TBinaryDeSerializer&)> read;
    };
    const std::vector<Requested> requested = {
        {'B', [](TBinaryDeSerializer& r) { return double(r.ReadByte()); }},
        {'S', [](TBinaryDeSerializer& r) { return double(r.ReadShortInt()); }},
        {'m', [](TBinaryDeSerializer& r) { return double(r.ReadWord()); }},
        {'s', [](TBinaryDeSerializer& r) { return double(r.ReadSmallInt()); }},
        {'c', [](TBinaryDeSerializer& r) { return double(r.ReadCardinal()); }},
        {'i', [](TBinaryDeSerializer& r) { return double(r.ReadInteger()); }},
        {'C', [](TBinaryDeSerializer& r) { return double(r.ReadUInt64()); }},
        {'I', [](TBinaryDeSerializer& r) { return double(r.ReadInt64()); }},
        {'f', [](TBinaryDeSerializer& r) { return double(r.ReadSingle()); }},
        {'E', [](TBinaryDeSerializer& r) { return r.ReadExtended(); }},
    };
    // NaN can mark a refusal because none of the conversions yields it.
    const double X = NAN;
    // The last value has no exact double and rounds to 2^64, but the value read is converted to
    // double in the same way, so the two still compare equal.
    const double u8 = 255, u16 = 65535, u32 = 4294967295.0, u64 = 18446744073709551615.0;
    // Rows: stored B S m s c i C I f E; columns: requested B S m s c i C I f E.
    const double expected[10][10] = {
        /* B */ {u8, -1, u8, u8, u8, u8, u8, u8, u8, u8},
        /* S */ {u8, -1, u8, -1, u8, -1, u8, -1, -1, -1},
        /* m */ {X, X, u16, -1, u16, u16, u16, u16, u16, u16},
        /* s */ {X, X, u16, -1, u16, -1, u16, -1, -1, -1},
        /* c */ {X, X, X, X, u32, -1, u32, u32, u32, u32},
        /* i */ {X, X, X, X, u32, -1, u32, -1, -1, -1},
        /* C */ {X, X, X, X, X, X, u64, -1, u64, u64},
        /* I */ {X, X, X, X, X, X, u64, -1, -1, -1},
        /* f */ {X, X, X, X, X, X, X, X, -1, -1},
        /* E */ {X, X, X, X, X, X, X, X, X, -1},
    };
    for (size_t i = 0; i < stored.size(); ++i) {
        TBinarySerializer w;
        stored[i].write(w);
        const std::string bytes = w.AsRawByteString();
        for (size_t j = 0; j < requested.size(); ++j) {
            SCOPED_TRACE(std::string("stored ") + stored[i].letter + " requested " + requested[j].letter);
            // Each cell gets a new reader over the same bytes, since a read moves the cursor.
            TBinaryDeSerializer r(bytes);
            if (std::isnan(expected[i][j])) {
                EXPECT_EQ(ReadError(bytes, [&](TBinaryDeSerializer& rr) { requested[j].read(rr); }),
                          std::string("Unable to convert \"") + stored[i].letter + "\" to \"" +
                              requested[j].letter + "\"");
            } else {
                double value = requested[j].read(r);
                // A float cannot hold 4294967295 and gives 4294967296, so the expected value has
                // to be narrowed in the same way before comparing.
                if (requested[j].letter == 'f')
                    EXPECT_EQ(float(value), float(expected[i][j]));
                else
                    EXPECT_EQ(value, expected[i][j]);
                // The cursor must have passed the stored width and the separator, whatever width
                // was requested.
                EXPECT_EQ(r.Remaining(), 0);
            }
        }
    }
}

TEST(BinaryDeSerializer, CharacterAndStringConversions) {
    TBinarySerializer w;
    w.Write(char('\xE9'));     // read as a wide character: the byte value
    w.Write(char('\x80'));     // read as a string: converted from the code page
    w.Write(char16_t(0x263A)); // read as a string: one character
    w.Write(char('q'));        // read as an 8-bit string: one character
    TBinaryDeSerializer r(w.AsRawByteString());
    EXPECT_EQ(r.ReadWideChar(), char16_t(0xE9));
    EXPECT_EQ(r.ReadString(), "\xE2\x82\xAC");
    EXPECT_EQ(r.ReadWideString(), u"\u263A");
    EXPECT_EQ(r.ReadAnsiString(), "q");

    // "W" is read as a string too.
    std::string wide = std::string("W\x04\x00\x00\x00h\x00i\x00|", 10);
    // The explicit length 10 covers the letter, four length bytes, two units of two bytes and the
    // separator; the zero bytes would otherwise cut the literal short.
    TBinaryDeSerializer rw(wide);
    EXPECT_EQ(rw.ReadString(), "hi");
}

TEST(BinaryDeSerializer, RefusesWithTheDocumentedMessages) {
    TBinarySerializer ext;
    ext.Write(1.0);
    TBinarySerializer i32;
    i32.Write(int32_t(1));
    struct Case {
        std::string bytes;
        std::function<void(TBinaryDeSerializer&)> read;
        std::string message;
    };
    // The handmade integers break off at successive points: after three of the four value bytes,
    // then before the separator, both of which count as missing data. Only a wrong byte in the
    // separator's place gets the message that names the separator.
    const std::vector<Case> cases = {
        {ext.AsRawByteString(), [](auto& r) { r.ReadSingle(); }, "Unable to convert \"E\" to \"f\""},
        {"", [](auto& r) { r.NextTokenType(); }, "InternalPeek: Insufficient data available"},
        {"", [](auto& r) { r.ReadInteger(); }, "InternalRead: Insufficient data available"},
        {std::string("i\x05\x00\x00", 4), [](auto& r) { r.ReadInteger(); },
         "InternalRead: Insufficient data available"},
        {std::string("i\x05\x00\x00\x00", 5), [](auto& r) { r.ReadInteger(); },
         "InternalRead: Insufficient data available"},
        {std::string("i\x05\x00\x00\x00;", 6), [](auto& r) { r.ReadInteger(); }, "Expecting \"|\""},
        {i32.AsRawByteString(), [](auto& r) { r.ReadBoolean(); }, "Unable to convert \"i\" to \"b\""},
        {i32.AsRawByteString(), [](auto& r) { r.ReadString(); }, "Unable to convert \"i\" to \"U\""},
        {i32.AsRawByteString(), [](auto& r) { r.ReadNull(); }, "Unable to convert \"i\" to \"0\""},
        {i32.AsRawByteString(), [](auto& r) { r.ReadRawByteString(); }, "Unable to convert \"i\" to \"r\""},
        // A hostile length is refused before anything is allocated.
        {std::string("U\xFF\xFF\xFF\xFF", 5), [](auto& r) { r.ReadString(); },
         "InternalRead: Insufficient data available"},
        {std::string("x\xFF\xFF\xFF\x7F", 5),
         [](auto& r) {
             // The stored length, 7FFFFFFF, is held against the size of this buffer before any
             // content is read, so the refusal speaks of the fit although the input ends right
             // after the length.
             char buf[4];
             r.ReadBlock(buf, 4);
         },
         "Block of 2147483647 bytes does not fit into 4 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ReadError(c.bytes, c.read), c.message);
    }
}

TEST(BinaryDeSerializer, SizeLimitLeavesTheRestAndFailsTheSeparator) {
    TBinarySerializer w;
    w.WriteRawByteString("abcdef");
    TBinaryDeSerializer r(w.AsRawByteString());
    std::string value;
    // After three bytes the next one is "d", where the separator should stand, so the read raises.
    // The value has been filled by then and keeps "abc".
    EXPECT_THROW(r.ReadRawByteString(value, 3), EReadException);
    EXPECT_EQ(value, "abc");

    TBinarySerializer ok;
    ok.WriteAnsiString("abc");
    TBinaryDeSerializer r2(ok.AsRawByteString());
    // A limit equal to the stored length leaves nothing over, and the separator is found.
    r2.ReadAnsiString(value, 3);
    EXPECT_EQ(value, "abc");
}

TEST(BinaryDeSerializer, OddWideByteLengthIsConsumedWhole) {
    // Length 3 holds one whole unit, "h", and half of another. The odd byte adds no character but
    // must still be skipped, or it would be taken for the separator.
    std::string bytes("U\x03\x00\x00\x00h\x00i|", 9);
    TBinaryDeSerializer r(bytes);
    EXPECT_EQ(r.ReadString(), "h");
    EXPECT_EQ(r.Remaining(), 0);
}

// A string read as UTF-8 is the UTF-8 of the same string read as UTF-16, on both sides of the
// narrowing of plain ASCII: a unit whose low byte is ASCII but whose high byte is not zero (U+0141),
// the first unit past ASCII, a NUL, surrogates paired and alone.
TEST(BinaryDeSerializer, StringsReadAsUtf8AreTheirUtf16FormConverted) {
    const std::vector<std::u16string> texts{u"",
                                            u"a",
                                            u"Settings\x7F",
                                            u"\x80",
                                            u"A\u0141B",
                                            std::u16string(u"x\0y", 3),
                                            u"\xE9t\xE9",
                                            u"\U0001F600z",
                                            std::u16string(1, char16_t(0xD800))};
    // Each text twice as a "U" value: its byte length, its UTF-16LE units and the separator.
    std::string bytes;
    for (const std::u16string& text : texts)
        for (int copy = 0; copy < 2; ++copy) {
            // The length counts bytes: three units give 6.
            const uint32_t length = uint32_t(text.size() * 2);
            bytes += 'U';
            for (int shift = 0; shift < 32; shift += 8)
                bytes += char((length >> shift) & 0xFF);
            for (char16_t unit : text) {
                // Low byte first, so U+0141 becomes 41 01; a reader that looked at low bytes alone
                // would take it for "A".
                bytes += char(unit & 0xFF);
                bytes += char(unit >> 8);
            }
            bytes += '|';
        }
    TBinaryDeSerializer r(bytes);
    for (const std::u16string& text : texts) {
        // The first copy is read as UTF-16 and the second as UTF-8, so one form can be checked
        // against the other.
        const std::u16string wide = r.ReadWideString();
        EXPECT_EQ(wide, text);
        EXPECT_EQ(r.ReadString(), Utf16ToUtf8(wide)) << Utf16ToUtf8(text);
    }
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(BinaryDeSerializer, OwnsTheBytesWhenGivenThem) {
    TBinarySerializer w;
    w.Write(uint16_t(7));
    TBinaryDeSerializer r(w.GetBytes());
    EXPECT_EQ(r.ReadWord(), 7);
}

// The in-place reader hands out the data's own bytes and moves past them; a read longer than what
// is left raises and leaves the cursor where it was.
TEST(VirtualDeserializer, ReadsInPlaceAndRefusesPastTheEnd) {
    const char data[] = "i\x07\x00\x00\x00|abc";
    // Nine bytes leave out the literal's terminating zero: six for the integer and three for
    // "abc". The cursor goes to 6, then to 8, where a read of two no longer fits but a read of one
    // does.
    TVirtualDeserializer reader(data, 9);
    EXPECT_EQ(reader.ReadInteger(), 7);
    const uint8_t* at = reader.VirtRead(2);
    EXPECT_EQ(static_cast<const void*>(at), static_cast<const void*>(data + 6)) << "not a copy";
    EXPECT_EQ(reader.Position(), 8);
    EXPECT_THROW(reader.VirtRead(2), Exception);
    EXPECT_EQ(reader.Position(), 8);
    EXPECT_EQ(*reader.VirtRead(1), 'c');
    EXPECT_EQ(reader.Remaining(), 0);
}
