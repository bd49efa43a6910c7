/*
 * Checks packets through their raw bytes, sizes and reference counts, then the STAT payload
 * written and read on top of them. A new packet carries one reference for its creator; Adopt takes
 * that reference over, while tests about counting keep the bare pointer and release it themselves.
 * Expected offsets are literal numbers, 68 for the header and 56 for DataSize, so a changed layout
 * fails here instead of moving along with the code.
 */
#include "service/protocol/commands.h"
#include "service/protocol/status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace service;

namespace {

// Records what the log helpers forward.
struct TCaptureSink : foundation::ILogSink {
    std::mutex Lock;
    std::vector<std::string> Errors;
    int RegLogTag(const std::string&) override { return 1000; }
    void LogWarning(const std::string&) override {}
    void LogError(const std::string& aText) override {
        // Errors is filled under the lock because a log call may come from a thread other than the
        // test's.
        std::lock_guard g(Lock);
        Errors.push_back(aText);
    }
    void LogFatal(const std::string&) override {}
    void LogCommand(const std::string&, int) override {}
};

} // namespace

TEST(Packet, CreatedPacketsHaveHeaderAndPayloadSizes) {
    TManagedRef<TVQKDXCommand> empty = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateEmpty());
    EXPECT_EQ(empty->DataSize(), 0u);
    EXPECT_EQ(empty->TotalSize(), 68u);
    EXPECT_EQ(empty->Data(), reinterpret_cast<uint8_t*>(empty->Header()) + 68);

    std::vector<uint8_t> src(366);
    // The factor 7 makes neighbouring bytes differ, so a copy shifted by one byte would fail the
    // compare below.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 7);
    auto copy = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateCopyBuffer(src.data(), 366));
    EXPECT_EQ(copy->TotalSize(), 434u);
    EXPECT_EQ(copy->DataSize(), 366u);
    EXPECT_EQ(0, std::memcmp(copy->Data(), src.data(), 366));
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(copy->Header());
    // Only the first 56 bytes can be expected to be zero: DataSize follows at 56 and holds 366
    // here.
    for (size_t i = 0; i < 56; ++i)
        EXPECT_EQ(raw[i], 0) << i;
}

TEST(Packet, TagsReadInLetterOrder) {
    auto cmd = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateEmpty());
    const uint8_t bytes[] = {0x53, 0x54, 0x41, 0x54};
    // The tag is written as bytes at offset 36 of the header, which ties the field's position as
    // well as its byte order: 'S' (0x53) comes first and is the lowest byte of 0x54415453.
    std::memcpy(reinterpret_cast<uint8_t*>(cmd->Header()) + 36, bytes, 4);
    EXPECT_EQ(cmd->CommandTagAsString(), "STAT");
    EXPECT_EQ(cmd->CommandSig(), 0x54415453u);
    EXPECT_EQ(MakeTag("STAT"), 0x54415453u);
    EXPECT_EQ(TagToString(MakeTag("KDX ")), "KDX ");
}

TEST(Packet, TagIndexIsChecked) {
    auto cmd = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateEmpty());
    cmd->SetTag(3, 0xABCD);
    EXPECT_EQ(cmd->GetTag(3), 0xABCDu);
    EXPECT_EQ(cmd->Header()->Tags[3], 0xABCDu);
    // The exception is caught by hand because its text, which must name the refused index, is
    // checked too. Indexes 0 to 3 are valid.
    try {
        cmd->GetTag(4);
        FAIL() << "index 4 accepted";
    } catch (const EVQKDXCommandException& e) {
        EXPECT_EQ(e.Message(), "Tag index out of range 4");
    }
    EXPECT_THROW(cmd->SetTag(4, 1), EVQKDXCommandException);
}

TEST(Packet, ConcurrentReferencesFreeOnce) {
    TVQKDXCommand* cmd = TVQKDXCommand::Create(16);
    // Each worker adds before it releases, so the creator's reference keeps the count at 1 or
    // more, and the packet can still be asked for its count after both threads have ended.
    auto worker = [cmd] {
        for (int i = 0; i < 100000; ++i) {
            cmd->_AddRef();
            cmd->_Release();
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(cmd->RefCount(), 1);
    // This gives up the creator's reference and is the last use of cmd; a result of 0 means that
    // nobody holds the packet any more.
    EXPECT_EQ(cmd->_Release(), 0);
}

TEST(Packet, DirectFreeWithHoldersIsReported) {
    struct TLeaky : TManagedResource {
        ~TLeaky() override = default;
    };
    TCaptureSink sink;
    foundation::SetLogSink(&sink);
    delete new TLeaky(); // still holds the creator's reference
    // The sink lives on this test's stack, so it is taken out before the ASSERT below, which may
    // leave the function early.
    foundation::SetLogSink(nullptr);
    ASSERT_EQ(sink.Errors.size(), 1u);
    EXPECT_EQ(sink.Errors[0], "Do not free Managed resources yourself, use _Release instead");
}

TEST(Packet, ReceivedMessagesMustBeWholePackets) {
    struct TCase {
        size_t MessageSize;
        uint32_t DataSize;
        bool Valid;
    };
    // A message is valid when its size is exactly 68 + DataSize: 100 goes with 32, not with 31 or
    // 33. The last case guards the sum, since 68 + 0xFFFFFFFF would wrap to 67 in 32 bits.
    const TCase cases[] = {
        {0, 0, false},   {67, 0, false},   {68, 0, true},    {68, 1, false},
        {100, 32, true}, {100, 33, false}, {100, 31, false}, {100, 0xFFFFFFFF, false},
    };
    for (const TCase& c : cases) {
        // The buffer has at least 68 bytes even for messages of 0 or 67, so that writing DataSize
        // at offset 56 stays inside it; the size under test is passed separately.
        std::vector<uint8_t> msg(std::max<size_t>(c.MessageSize, 68));
        std::memcpy(msg.data() + 56, &c.DataSize, 4);
        EXPECT_EQ(IsValidPacketMessage(msg.data(), c.MessageSize), c.Valid)
            << c.MessageSize << "/" << c.DataSize;
        if (c.Valid) {
            auto cmd = TManagedRef<TVQKDXCommand>::Adopt(
                TVQKDXCommand::CreateFromPacket(msg.data(), c.MessageSize, false));
            EXPECT_EQ(cmd->TotalSize(), c.MessageSize);
            EXPECT_EQ(cmd->DataSize(), c.DataSize);
        } else if (c.MessageSize) {
            // With true as the last argument the block is handed over, and the test does not free
            // it after the exception: ownership passes even when the packet is refused. Size 0 is
            // left out of this branch.
            void* block = std::malloc(c.MessageSize);
            std::memcpy(block, msg.data(), c.MessageSize);
            EXPECT_THROW(TVQKDXCommand::CreateFromPacket(block, c.MessageSize, true), EVQKDXCommandException);
        }
    }
}

TEST(Packet, CommandListHoldsItsOwnReference) {
    TVQKDXCommand* cmd = TVQKDXCommand::CreateEmpty();
    {
        TVQKDXCommandList list;
        list.Add(cmd);
        EXPECT_EQ(cmd->RefCount(), 2);
        TVQKDXCommand* other = TVQKDXCommand::CreateEmpty();
        list.Insert(0, other);
        // The creator's reference is dropped here, so the list alone keeps the packet alive until
        // ExtractFirst hands that reference to the caller.
        other->_Release();
        EXPECT_EQ(list.ExtractFirst(), other);
        other->_Release(); // the list's reference, passed on by ExtractFirst
        EXPECT_EQ(list.Count(), 1u);
    }
    // The list has gone out of scope and given back the reference it took in Add, which brings the
    // count from 2 to 1.
    EXPECT_EQ(cmd->RefCount(), 1);
    cmd->_Release();
}

TEST(StatusPacket, BytesFollowTheStatusLayout) {
    auto cmd = TManagedRef<TVQKDXCommand>::Adopt(CreateStatusPacket(scReady, ecDiskFull, "Hi"));
    EXPECT_EQ(cmd->TotalSize(), 68u + 4106u);
    EXPECT_EQ(cmd->DataSize(), 4106u);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(cmd->Header());
    // clang-format off
    const uint8_t header[] = {
        0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // Version, Size, SourceCID, DestCID
        0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // SourceNID, DestNID, SourcePID, DestPID
        0, 0, 0, 0,  'S', 'T', 'A', 'T',                     // Priority, Command
        0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // Tags
        0x0A, 0x10, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,          // DataSize 4106, DataSum, Checksum
        3, 0, 0, 0,  1, 0, 0, 0,  2, 0,  'H', 0, 'i', 0,     // status, error code, length, text
    };
    // clang-format on
    EXPECT_EQ(0, std::memcmp(raw, header, sizeof header));
    // The expected bytes cover 68 of header and 14 of payload, 82 in all. The unused rest of the
    // text area must be zero, so that a short message does not carry stale memory along.
    for (size_t i = sizeof header; i < cmd->TotalSize(); ++i)
        ASSERT_EQ(raw[i], 0) << i;

    uint32_t status = 9, code = 9;
    std::string msg;
    ASSERT_TRUE(ReadStatusPacket(*cmd, status, code, msg));
    EXPECT_EQ(status, 3u);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(msg, "Hi");
}

TEST(StatusPacket, LongMessageIsCutTo2048Characters) {
    std::string text(3000, 'x');
    auto cmd = TManagedRef<TVQKDXCommand>::Adopt(CreateStatusPacket(scFatalError, ecUnknown, text));
    uint32_t status, code;
    std::string msg;
    ASSERT_TRUE(ReadStatusPacket(*cmd, status, code, msg));
    EXPECT_EQ(msg, std::string(2048, 'x'));
    // The stored length is read straight from the payload, because ReadStatusPacket applies the
    // 2048 limit itself and would hide a writer that stored 3000.
    uint16_t len;
    std::memcpy(&len, cmd->Data() + 8, 2);
    EXPECT_EQ(len, 2048);
}

TEST(StatusPacket, ShortOrLyingPayloadIsReadWithinItsBytes) {
    // A peer's STAT whose length field claims more than the payload holds.
    uint8_t payload[14] = {3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 'a', 0, 'b', 0};
    auto cmd = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateCopyBuffer(payload, sizeof payload));
    uint32_t status, code;
    std::string msg;
    ASSERT_TRUE(ReadStatusPacket(*cmd, status, code, msg));
    EXPECT_EQ(msg, "ab");
    // The length field takes bytes 8 and 9, so a payload of 9 bytes lacks its second half and is
    // refused before any output is assigned; status keeps its 77.
    auto tiny = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateCopyBuffer(payload, 9));
    status = 77;
    EXPECT_FALSE(ReadStatusPacket(*tiny, status, code, msg));
    EXPECT_EQ(status, 77u);
}

// A packet made from a pool gives its block back when it goes: the next packet that fits takes
// that block, with its header cleared, rather than fresh memory; one too large for every kept block
// takes a new one, and the pool keeps no more than it was told.
TEST(Packet, PooledPacketsReuseTheBlocksOfThoseSentBefore) {
    auto pool = std::make_shared<TPacketBlockPool>(2);
    auto make = [&](uint32_t aSize) {
        return TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreatePooled(pool, aSize));
    };
    TManagedRef<TVQKDXCommand> first = make(1000);
    EXPECT_EQ(first->DataSize(), 1000u);
    EXPECT_EQ(first->TotalSize(), 1068u);
    first->SetDestCID(77);
    std::memset(first->Data(), 0xAB, 1000);
    const void* block = first->Header();
    // Dropping the last reference is what sends the block back to the pool.
    first = {};
    EXPECT_EQ(pool->Kept(), 1u);

    // A little larger still fits the block made for the first.
    TManagedRef<TVQKDXCommand> second = make(1100);
    EXPECT_EQ(second->Header(), block);
    // The first packet left 77 in this field of the same block.
    EXPECT_EQ(second->DestCID(), 0u);
    EXPECT_EQ(second->DataSize(), 1100u);
    EXPECT_EQ(pool->Kept(), 0u);
    TManagedRef<TVQKDXCommand> larger = make(4000);
    EXPECT_NE(larger->Header(), block);

    TManagedRef<TVQKDXCommand> third = make(10);
    // The order matters: the first two blocks fill the pool to its limit of 2, so the one from the
    // 10-byte packet is no longer kept.
    second = {};
    larger = {};
    third = {};
    EXPECT_EQ(pool->Kept(), 2u);
    // The smallest kept block that fits: the large one stays for a large packet.
    TManagedRef<TVQKDXCommand> small = make(900);
    // Both kept blocks could hold 900 bytes, the one made for 1000 and the one made for 4000.
    EXPECT_EQ(small->Header(), block);
    // The pool goes first; the packet still holds it until it goes too.
    pool.reset();
    // The packet made from the pool has to keep it alive, since giving the block back here still
    // needs it.
    small = {};
}
