/*
 * Checks small helpers: CRC-32 hashing, byte swapping, random fill, number text with a fixed
 * decimal point and the update guard. The random and locale tests change process-wide state, so
 * they save the earlier setting first and put it back afterwards. A scripted number sequence and a
 * recording object make the order of draws and of bracket calls visible.
 */
#include "foundation/byteswapping.h"
#include "foundation/crc32.h"
#include "foundation/floats.h"
#include "foundation/random.h"
#include "foundation/updateguard.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace foundation;

TEST(CRC32Hash, MatchesTheStandardOverBytesAndUtf16LE) {
    EXPECT_EQ(TCRC32Hash::HashValue("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(TCRC32Hash::HashString(""), 0u);
    // Values from Python's zlib.crc32 over the text encoded as UTF-16LE.
    EXPECT_EQ(TCRC32Hash::HashString("ab"), 0xF515465Fu);
    EXPECT_EQ(TCRC32Hash::HashString("Arial"), 0x19AE785Au);
    // Covers characters of two, three and four UTF-8 bytes; the last becomes a surrogate pair in
    // UTF-16, so it adds four bytes to the hashed data.
    EXPECT_EQ(TCRC32Hash::HashString("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), 0x9B04F521u);
    const char16_t wide[] = u"ab";
    EXPECT_EQ(TCRC32Hash::HashString("ab"), TCRC32Hash::HashValue(wide, 4));
}

TEST(ByteSwapping, SwapsUnitsAndRefusesBadCounts) {
    EXPECT_EQ(ByteSwap32(0x11223344), 0x44332211u);
    uint16_t w = 0x1122;
    ByteSwapWord(w);
    EXPECT_EQ(w, 0x2211);
    uint64_t q = 0x0102030405060708ull;
    ByteSwapQuad(q);
    EXPECT_EQ(q, 0x0807060504030201ull);

    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in bytes, not units: 4 swaps two words and leaves bytes 5 to 8 alone.
    ByteSwapWords(buf, 4);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6, 7, 8}));
    ByteSwapLongs(buf, 8);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), (std::vector<uint8_t>{3, 4, 1, 2, 8, 7, 6, 5}));
    uint8_t before[8];
    std::memcpy(before, buf, 8);
    try {
        // 6 is not a multiple of the 4-byte unit. The comparison with before at the end shows that
        // refused calls change nothing, not even the first whole unit.
        ByteSwapLongs(buf, 6);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid swap count");
    }
    EXPECT_THROW(ByteSwapQuads(buf, 4), Exception);
    ByteSwapLongs(buf, 0);
    EXPECT_EQ(std::memcmp(before, buf, 8), 0);
}

namespace {
class TSequenceSource : public IRandomSource {
public:
    explicit TSequenceSource(std::vector<uint32_t> aValues) : fValues(std::move(aValues)) {}
    uint32_t NextCardinal() override { return fValues.at(fNext++); }
    size_t Taken() const { return fNext; }

private:
    std::vector<uint32_t> fValues;
    size_t fNext = 0;
};
} // namespace

TEST(Random, FillTakesOneValuePerWordThenOnePerByte) {
    TSequenceSource source({0x04030201, 0x1111AAAA, 0x2222BBBB, 0x3333CCCC});
    IRandomSource* previous = SetRandomSource(&source);
    uint8_t buf[7];
    RandomFill(buf, 7);
    // Restored before the checks, because source lives on this stack frame and must not stay
    // installed after it.
    SetRandomSource(previous);
    EXPECT_EQ(source.Taken(), 4u);
    // 0x04030201 fills four bytes low byte first; each of the three left over takes the low byte
    // of a fresh value, 0x1111AAAA giving 0xAA.
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), (std::vector<uint8_t>{1, 2, 3, 4, 0xAA, 0xBB, 0xCC}));
}

TEST(Random, GuidIsFourLittleEndianWords) {
    TSequenceSource source({0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00});
    IRandomSource* previous = SetRandomSource(&source);
    TGUID guid;
    CreateRandomGUID(guid);
    SetRandomSource(previous);
    EXPECT_EQ(guid.D1, 0x11223344u);
    // The second word splits into its low half, 0x7788, for D2 and its high half for D3. The last
    // two words fill D4 low byte first.
    EXPECT_EQ(guid.D2, 0x7788);
    EXPECT_EQ(guid.D3, 0x5566);
    EXPECT_EQ(guid.D4[0], 0xCC);
    EXPECT_EQ(guid.D4[7], 0xDD);
    // The system's generator does not repeat itself.
    TGUID a, b;
    CreateRandomGUID(a);
    CreateRandomGUID(b);
    EXPECT_NE(a, b);
}

TEST(Floats, DotIsTheDecimalPointWhateverTheLocale) {
    // A locale with a comma separator, where one is installed, must not change anything.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    // If this locale is missing, setlocale returns null and changes nothing, so the checks run
    // under the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(StrToFloatDefDot("1,5", -1), -1);
    EXPECT_EQ(StrToFloatDefDot("1.5", -1), 1.5);
    EXPECT_EQ(StrToFloatDefDot(" -2.5E3 ", 0), -2500);
    EXPECT_EQ(StrToFloatDefDot("", 7), 7);
    EXPECT_EQ(StrToFloatDefDot("nan", 7), 7);
    EXPECT_EQ(StrToFloatDot("1.23"), 1.23);
    EXPECT_THROW(StrToFloatDot("abc"), EConvertError);
    EXPECT_EQ(FloatToStrDot(1.5), "1.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Floats, ShortestGeneralText) {
    // Text keeps at most 15 significant digits: the 16-digit 1234567890123456 rounds to
    // 1.23456789012346E15. Small values change to an exponent between 0.00001 and 0.000001.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"},
        {1, "1"},
        {-1.25, "-1.25"},
        {1.23, "1.23"},
        {100, "100"},
        {0.1, "0.1"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {1e20, "1E20"},
        {123456789012345, "123456789012345"},
        {1234567890123456, "1.23456789012346E15"},
        {1.0 / 3, "0.333333333333333"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToStrDot(value), text) << value;
}

namespace {

struct TBracketed {
    int Depth = 0;
    std::vector<bool> Ends;
    bool RaiseOnEnd = false;
    void BeginUpdate() { ++Depth; }
    void EndUpdate(bool aDispatch = true) {
        --Depth;
        Ends.push_back(aDispatch);
        if (RaiseOnEnd) throw std::runtime_error("end failed");
    }
};

} // namespace

TEST(UpdateGuard, ClosesTheBracketOnEveryWayOutAndKeepsTheFirstError) {
    TBracketed object;
    {
        foundation::TUpdateGuard update(object, false);
        EXPECT_EQ(object.Depth, 1);
    }
    EXPECT_EQ(object.Depth, 0);
    EXPECT_EQ(object.Ends, std::vector<bool>{false});

    // Left by an exception: closed, and the exception is the one raised inside.
    EXPECT_THROW(
        {
            foundation::TUpdateGuard update(object);
            throw std::logic_error("inside");
        },
        std::logic_error);
    EXPECT_EQ(object.Depth, 0);

    // A raising EndUpdate reaches the caller on the normal path, and loses to the first error.
    object.RaiseOnEnd = true;
    // The guard raises from its destructor here, which works only if that destructor is declared
    // noexcept(false).
    EXPECT_THROW({ foundation::TUpdateGuard update(object); }, std::runtime_error);
    // During unwinding, a second exception leaving the destructor would call std::terminate, so
    // the guard has to swallow the one from EndUpdate.
    EXPECT_THROW(
        {
            foundation::TUpdateGuard update(object);
            throw std::logic_error("inside");
        },
        std::logic_error);
    EXPECT_EQ(object.Depth, 0);
    EXPECT_EQ(object.Ends, (std::vector<bool>{false, true, true, true}));

    // A bracket the caller opened is only closed, on every way out.
    object.RaiseOnEnd = false;
    object.BeginUpdate();
    // cUpdateBegun skips the opening call: Depth stays at 1 from the line above instead of
    // reaching 2.
    EXPECT_THROW(
        {
            foundation::TUpdateGuard update(foundation::cUpdateBegun, object, false);
            EXPECT_EQ(object.Depth, 1);
            throw std::logic_error("inside");
        },
        std::logic_error);
    EXPECT_EQ(object.Depth, 0);
    EXPECT_EQ(object.Ends.back(), false);
}
