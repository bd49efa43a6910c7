// The bounded reader's one rule for a short read, its reads at an offset and its sub-windows, and
// the replay of its fuzz corpus.
#define BYTEREADER_FUZZ_NO_ENTRY
#include "../fuzz/bytereader_fuzz.cpp"

#include "foundation/bytereader.h"
#include "foundation/tests/support/fuzzcorpus.h"

#include <gtest/gtest.h>

#include <string>

using foundation::TByteReader;

namespace {

const std::string kBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);

TEST(ByteReader, ReadsAreBigEndianLittleEndianWhereAskedAndMoveThePosition) {
    TByteReader r(kBytes);
    uint16_t u16 = 0;
    uint32_t u24 = 0, u32le = 0;
    ASSERT_TRUE(r.ReadU16(u16));
    ASSERT_TRUE(r.ReadU24(u24));
    ASSERT_TRUE(r.ReadU32LE(u32le));
    EXPECT_EQ(u16, 0x0102);
    EXPECT_EQ(u24, 0x030405u);
    EXPECT_EQ(u32le, 0x09080706u);
    EXPECT_EQ(r.Position(), 9u);
    EXPECT_EQ(r.Remaining(), 0u);
}

// A read past the end fails and changes neither the position nor the value, whatever its width.
TEST(ByteReader, AShortReadFailsAndChangesNothing) {
    struct TCase {
        const char* Name;
        size_t Start;
        bool (*Read)(TByteReader&, uint64_t&);
    };
    const TCase cases[] = {
        {"u8 at the end", 9,
         [](TByteReader& r, uint64_t& v) {
             uint8_t x = 0x5A;
             bool ok = r.ReadU8(x);
             v = x;
             return ok;
         }},
        {"u16 one short", 8,
         [](TByteReader& r, uint64_t& v) {
             uint16_t x = 0x5A;
             bool ok = r.ReadU16(x);
             v = x;
             return ok;
         }},
        {"u24 one short", 7,
         [](TByteReader& r, uint64_t& v) {
             uint32_t x = 0x5A;
             bool ok = r.ReadU24(x);
             v = x;
             return ok;
         }},
        {"s32 one short", 6,
         [](TByteReader& r, uint64_t& v) {
             int32_t x = 0x5A;
             bool ok = r.ReadS32(x);
             v = uint64_t(x);
             return ok;
         }},
        {"u64 le one short", 2,
         [](TByteReader& r, uint64_t& v) {
             uint64_t x = 0x5A;
             bool ok = r.ReadU64LE(x);
             v = x;
             return ok;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TByteReader r(kBytes);
        ASSERT_TRUE(r.Seek(c.Start));
        uint64_t value = 0;
        EXPECT_FALSE(c.Read(r, value));
        EXPECT_EQ(value, 0x5Au);
        EXPECT_EQ(r.Position(), c.Start);
    }
    TByteReader r(kBytes);
    char buffer[16] = {'x'};
    EXPECT_FALSE(r.Read(buffer, 10));
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_FALSE(r.Skip(10));
    EXPECT_FALSE(r.Seek(10));
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_TRUE(r.Seek(9)) << "the end itself is a position";
}

TEST(ByteReader, ReadsAtAnOffsetLeaveThePosition) {
    TByteReader r(kBytes);
    ASSERT_TRUE(r.Skip(1));
    uint32_t be = 0, le = 0;
    uint16_t past = 7;
    EXPECT_TRUE(r.ReadU32At(5, be));
    EXPECT_TRUE(r.ReadU32LEAt(0, le));
    EXPECT_FALSE(r.ReadU16At(8, past));
    EXPECT_FALSE(r.ReadU16At(size_t(-1), past));
    EXPECT_EQ(be, 0x06070809u);
    EXPECT_EQ(le, 0x04030201u);
    EXPECT_EQ(past, 7);
    EXPECT_EQ(r.Position(), 1u);
}

// The value forms keep the rule: a field that does not lie wholly inside gives the fallback, as the
// layout readers take a missing field for zero.
TEST(ByteReader, ValueReadsPastTheEndGiveTheirFallback) {
    const TByteReader r(kBytes);
    EXPECT_EQ(r.U8At(8), 0x09);
    EXPECT_EQ(r.U16At(7), 0x0809);
    EXPECT_EQ(r.U32At(5), 0x06070809u);
    EXPECT_EQ(r.U8At(9), 0);
    EXPECT_EQ(r.U16At(8), 0) << "half a field is no field";
    EXPECT_EQ(r.U32At(6, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(r.U16At(size_t(-1)), 0) << "a negative offset cast to size_t";
    EXPECT_TRUE(r.Contains(9, 0));
    EXPECT_TRUE(r.Contains(0, 9));
    EXPECT_FALSE(r.Contains(8, 2));
    EXPECT_FALSE(r.Contains(2, size_t(-1)));
    EXPECT_EQ(r.Position(), 0u);
}

// A sub-window lies wholly inside or is refused; the lenient window is cut at the end.
TEST(ByteReader, SubWindowsLieInsideTheirWindow) {
    TByteReader r(kBytes), sub;
    ASSERT_TRUE(r.SubWindow(2, 3, sub));
    uint8_t first = 0;
    EXPECT_EQ(sub.Size(), 3u);
    EXPECT_TRUE(sub.ReadU8(first));
    EXPECT_EQ(first, 3);
    EXPECT_FALSE(sub.Skip(3)) << "a sub-window ends where it was cut";
    EXPECT_TRUE(r.SubWindow(9, 0, sub));
    EXPECT_FALSE(r.SubWindow(8, 2, sub));
    EXPECT_FALSE(r.SubWindow(size_t(-1), 2, sub));
    EXPECT_EQ(r.Window(7, 100).Size(), 2u);
    EXPECT_EQ(r.Window(100, 1).Size(), 0u);
}

TEST(ByteReaderCorpus, EverySequenceOfReadsKeepsTheRule) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("bytereader"), bytereaderfuzz::Input),
              0);
}

} // namespace
