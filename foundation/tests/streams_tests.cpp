#include "foundation/devnull.h"
#include "foundation/pointerstream.h"
#include "foundation/streamguard.h"
#include "foundation/substream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace foundation;

TEST(PointerStream, ShortBlockFailsTypedReadsWithoutMoving) {
    const uint8_t bytes[3] = {1, 2, 3};
    TPointerStream s(bytes, 3);
    uint32_t c = 0;
    EXPECT_FALSE(s.ReadCardinal(c));
    EXPECT_EQ(s.Position(), 0);
    uint8_t buf[4] = {};
    EXPECT_EQ(s.Read(buf, 4), 3u);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(buf[2], 3);
}

TEST(PointerStream, TypedReadsAndPeeksAreLittleEndian) {
    const uint8_t bytes[] = {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 2};
    TPointerStream s(bytes, sizeof bytes);
    uint16_t w = 0;
    EXPECT_TRUE(s.PeekWord(w));
    EXPECT_EQ(s.Position(), 0);
    EXPECT_TRUE(s.ReadWord(w));
    EXPECT_EQ(w, 0x1234);
    int32_t i = 0;
    EXPECT_TRUE(s.ReadInteger(i));
    EXPECT_EQ(i, -1);
    bool b = false;
    EXPECT_TRUE(s.ReadBool(b));
    EXPECT_TRUE(b);
    uint8_t last = 0;
    EXPECT_FALSE(s.ReadByte(last));
}

TEST(PointerStream, SeekOutsideTheBlockKeepsThePosition) {
    const uint8_t bytes[4] = {};
    TPointerStream s(bytes, 4);
    EXPECT_EQ(s.Seek(-1, 1), 0);
    EXPECT_FALSE(s.TrySeek(-1, 1));
    EXPECT_EQ(s.Seek(-1, 2), 3);
    EXPECT_FALSE(s.TrySeek(5, 0));
    EXPECT_EQ(s.Position(), 3);
    EXPECT_TRUE(s.TrySeek(4, 0));
    EXPECT_TRUE(s.TestSize(0));
    EXPECT_FALSE(s.TestSize(1));
    s.Rewind();
    EXPECT_EQ(s.Position(), 0);
    try {
        s.Seek(0, 3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Murphy says: Unknown seek origin ?!");
    }
}

TEST(PointerStream, StringsAndRefusals) {
    const uint8_t bytes[] = {'h', 'i', 'A', 0, 'B', 0};
    TPointerStream s(bytes, sizeof bytes);
    std::string a;
    EXPECT_TRUE(s.ReadAnsiString(a, 2));
    EXPECT_EQ(a, "hi");
    std::u16string w = u"keep";
    EXPECT_FALSE(s.PeekWideString(w, 2));
    EXPECT_EQ(w, u"keep");
    EXPECT_FALSE(s.ReadWideString(w, 3));
    EXPECT_EQ(s.Position(), 2);
    EXPECT_TRUE(s.ReadWideString(w, 2));
    EXPECT_EQ(w, u"AB");
    // A hostile length neither allocates nor moves.
    s.Rewind();
    EXPECT_FALSE(s.ReadAnsiString(a, 0xFFFFFFFF));
    EXPECT_EQ(s.Position(), 0);
    EXPECT_THROW(TPointerStream(nullptr, 4), EPointerStreamException);
}

TEST(SubStream, WindowMustLieInsideTheParent) {
    TMemoryStream parent(std::string(12, 'x'));
    try {
        TSubStream sub(parent, 5, 10);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Substream offset is out of range");
    }
    EXPECT_NO_THROW(TSubStream(parent, 2, 10));
}

TEST(SubStream, ReadsInHalvesEqualOneRead) {
    TMemoryStream parent(std::string("0123456789abcdef"));
    TSubStream sub(parent, 3, 8);
    EXPECT_EQ(sub.Size(), 8);
    std::string whole(8, '\0');
    EXPECT_EQ(sub.Read(whole.data(), 100), 8);
    EXPECT_EQ(whole, "3456789a");
    sub.SetPosition(0);
    std::string halves(8, '\0');
    EXPECT_EQ(sub.Read(halves.data(), 4), 4);
    parent.SetPosition(0); // the window does not depend on where the parent was left
    EXPECT_EQ(sub.Read(halves.data() + 4, 4), 4);
    EXPECT_EQ(halves, whole);
    EXPECT_EQ(sub.Read(halves.data(), 1), 0);
}

TEST(SubStream, SeekFromEndCountsBackAndClamps) {
    TMemoryStream parent(std::string(20, 'x'));
    TSubStream sub(parent, 4, 10);
    EXPECT_EQ(sub.Seek(3, soEnd), 7);
    EXPECT_EQ(sub.Seek(-20, soCurrent), 0);
    EXPECT_EQ(sub.Seek(50, soBeginning), 10);
    EXPECT_THROW(sub.Write("a", 1), Exception);
}

TEST(StreamGuard, RefusesAccessPastTheEnd) {
    TMemoryStream inner(std::string("abcd"));
    TStreamGuard guard(inner);
    char buf[4];
    EXPECT_EQ(guard.Read(buf, 4), 4); // exactly up to the end
    guard.SetPosition(0);
    EXPECT_THROW(guard.Read(buf, 5), EStreamGuardException);
    EXPECT_EQ(guard.Write("XY", 2), 2); // replaces bytes inside
    EXPECT_EQ(inner.AsBytes(), "XYcd");
    try {
        guard.Write("Z", 2); // up to the last byte
        FAIL();
    } catch (const EStreamGuardException& e) {
        EXPECT_EQ(e.Message(), "Stream index out of bounds");
    }
    EXPECT_THROW(guard.Seek(5, soBeginning), EStreamGuardException);
    try {
        guard.Seek(2, soCurrent);
        FAIL();
    } catch (const EStreamGuardException& e) {
        EXPECT_EQ(e.Message(), "Stream index out of bounds \"2\"");
    }
    EXPECT_EQ(guard.Seek(1, soCurrent), 3);
    EXPECT_EQ(guard.Size(), 4);
}

TEST(DevNullStream, SwallowsEverything) {
    TDevNullStream s;
    char buf[2];
    EXPECT_EQ(s.Write("ab", 2), -1);
    EXPECT_EQ(s.Read(buf, 2), -1);
    EXPECT_EQ(s.Seek(10, soBeginning), -1);
}

TEST(MemoryStream, WritesGrowReadsStopAtTheEnd) {
    TMemoryStream s;
    s.WriteValue<uint32_t>(0x01020304);
    s.WriteBytes("xyz");
    EXPECT_EQ(s.Size(), 7);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadValue<uint32_t>(), 0x01020304u);
    EXPECT_EQ(s.ReadBytes(3), "xyz");
    EXPECT_THROW(s.ReadValue<uint8_t>(), EReadError);
    EXPECT_THROW(s.ReadBytes(int64_t(1) << 40), EReadError);
    s.Seek(2, soEnd);
    s.WriteBytes("!");
    EXPECT_EQ(s.AsBytes(), std::string("\x04\x03\x02\x01xyz\0\0!", 10));
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
}

TEST(MemoryStream, SharedBytesStayAsTheyWereWhateverTheStreamDoesNext) {
    TMemoryStream s(std::string("abcdef"));
    const std::shared_ptr<const std::string> shared = s.ShareBytes();
    // Shared, not copied: the stream reads on from the same bytes.
    EXPECT_EQ(*shared, "abcdef");
    EXPECT_EQ(static_cast<const void*>(s.Memory()), static_cast<const void*>(shared->data()));
    EXPECT_EQ(s.ShareBytes(), shared);
    s.SetPosition(2);
    EXPECT_EQ(s.ReadBytes(2), "cd");
    EXPECT_EQ(s.Size(), 6);
    // Each kind of change takes the stream's own copy and leaves the shared bytes alone.
    const std::pair<const char*, std::function<void(TMemoryStream&)>> changes[] = {
        {"write", [](TMemoryStream& aStream) { aStream.SetPosition(1), aStream.WriteBytes("XY"); }},
        {"set size", [](TMemoryStream& aStream) { aStream.SetSize(3); }},
        {"clear", [](TMemoryStream& aStream) { aStream.Clear(); }},
        {"load",
         [](TMemoryStream& aStream) {
             TMemoryStream other(std::string("12"));
             aStream.LoadFromStream(other);
         }},
    };
    const std::string expected[] = {"aXYdef", "abc", "", "12"};
    for (size_t i = 0; i < std::size(changes); ++i) {
        TMemoryStream copy(std::string("abcdef"));
        const auto bytes = copy.ShareBytes();
        changes[i].second(copy);
        EXPECT_EQ(*bytes, "abcdef") << changes[i].first;
        EXPECT_EQ(copy.AsBytes(), expected[i]) << changes[i].first;
    }
    // The last holder takes the bytes back without a copy.
    TMemoryStream alone(std::string(100, 'z'));
    const void* before = alone.ShareBytes()->data();
    alone.WriteBytes("!");
    EXPECT_EQ(static_cast<const void*>(alone.Memory()), before);
    EXPECT_EQ(alone.AsBytes(), "!" + std::string(99, 'z'));
}

TEST(FileStream, CreatesReadsAndReportsMissingFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("corvane-streams-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "a.bin").string();
    {
        TFileStream f(path, fmCreate);
        f.WriteBytes("hello");
        EXPECT_TRUE(f.Flush());
    }
    {
        TFileStream f(path, fmOpenRead);
        EXPECT_EQ(f.Size(), 5);
        TSubStream sub(f, 1, 3);
        std::string part(3, '\0');
        sub.ReadBuffer(part.data(), 3);
        EXPECT_EQ(part, "ell");
        TMemoryStream copy;
        EXPECT_EQ(copy.CopyFrom(f, 0), 5);
        EXPECT_EQ(copy.AsBytes(), "hello");
    }
    EXPECT_THROW(TFileStream((dir / "missing").string(), fmOpenRead), EFOpenError);
    std::filesystem::remove_all(dir);
}
