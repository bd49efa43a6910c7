// One packet in memory, shared by reference counting, and the locked packet list of the sockets.
#pragma once

#include "service/protocol/managedresource.h"
#include "service/protocol/packets.h"

#include <array>
#include <deque>
#include <mutex>

namespace service {

FOUNDATION_EXCEPTION(EVQKDXCommandException, Exception);

using TVQKDXCommandTag = std::array<char, 4>;

class TVQKDXCommand : public TManagedResource {
public:
    // A zero-filled packet with aSize bytes of payload.
    explicit TVQKDXCommand(uint32_t aSize) : TVQKDXCommand(aSize, nullptr) {}
    static TVQKDXCommand* Create(uint32_t aSize) { return new TVQKDXCommand(aSize); }
    static TVQKDXCommand* CreateEmpty() { return new TVQKDXCommand(0u); }
    static TVQKDXCommand* CreateCopyBuffer(const void* aBuffer, uint32_t aSize);
    // Wraps a received message of aSize bytes; with aOwns the packet adopts the malloc'ed block.
    // A message that IsValidPacketMessage refuses raises (an adopted block is freed).
    static TVQKDXCommand* CreateFromPacket(void* aPacket, size_t aSize, bool aOwns);

    FOUNDATION_CLASS(TVQKDXCommand, EVQKDXCommandException);

    PVQKDXPacketHeader Header() const { return fHeader; }
    TVQKDXCommandSignature CommandSig() const { return fHeader->Command; }
    void SetCommandSig(TVQKDXCommandSignature aSig) { fHeader->Command = aSig; }
    TVQKDXCommandTag CommandTag() const;
    void SetCommandTag(const TVQKDXCommandTag& aTag);
    std::string CommandTagAsString() const { return TagToString(fHeader->Command); }

    uint32_t SourceCID() const { return fHeader->SourceCID; }
    void SetSourceCID(uint32_t v) { fHeader->SourceCID = v; }
    uint32_t DestCID() const { return fHeader->DestCID; }
    void SetDestCID(uint32_t v) { fHeader->DestCID = v; }
    uint32_t SourceNID() const { return fHeader->SourceNID; }
    void SetSourceNID(uint32_t v) { fHeader->SourceNID = v; }
    uint32_t DestNID() const { return fHeader->DestNID; }
    void SetDestNID(uint32_t v) { fHeader->DestNID = v; }
    uint32_t SourcePID() const { return fHeader->SourcePID; }
    void SetSourcePID(uint32_t v) { fHeader->SourcePID = v; }
    uint32_t DestPID() const { return fHeader->DestPID; }
    void SetDestPID(uint32_t v) { fHeader->DestPID = v; }
    TVQKDXPacketPriority Priority() const { return TVQKDXPacketPriority(fHeader->Priority); }
    void SetPriority(TVQKDXPacketPriority v) { fHeader->Priority = v; }
    uint32_t GetTag(unsigned aIndex) const;
    void SetTag(unsigned aIndex, uint32_t aValue);

    uint32_t DataSize() const { return fHeader->DataSize; }
    uint8_t* Data() const { return fData; }
    uint32_t TotalSize() const { return fTotalSize; }

    void ClearData();

protected:
    ~TVQKDXCommand() override;

private:
    TVQKDXCommand() = default;
    // With aCopyFrom the payload is those aSize bytes, else zeros.
    TVQKDXCommand(uint32_t aSize, const void* aCopyFrom);

    PVQKDXPacketHeader fHeader = nullptr;
    uint32_t fTotalSize = 0;
    uint8_t* fData = nullptr;
};

// A locked list of packets that holds its own reference to each entry.
class TVQKDXCommandList {
public:
    TVQKDXCommandList() = default;
    ~TVQKDXCommandList() { Clear(); }
    TVQKDXCommandList(const TVQKDXCommandList&) = delete;
    TVQKDXCommandList& operator=(const TVQKDXCommandList&) = delete;

    void Add(TVQKDXCommand* aCommand);
    void Insert(size_t aIndex, TVQKDXCommand* aCommand);
    // Takes the first packet out; its list reference passes to the caller. Null when empty.
    TVQKDXCommand* ExtractFirst();
    size_t Count() const;
    void Clear();

    // The list's lock, for callers that combine several steps.
    std::recursive_mutex& Lock() const { return fLock; }

private:
    mutable std::recursive_mutex fLock;
    std::deque<TVQKDXCommand*> fItems;
};

} // namespace service
