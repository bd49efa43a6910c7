// Per-client queues of a forced-order node: each client's packets reach the node one at a time, in
// the order of their packet ids, whichever worker received them.
#pragma once

#include "service/protocol/commands.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace service {

// A client may hold at most this many packets at a node, and this many bytes over all the nodes
// of its connection, waiting for a missing predecessor.
constexpr size_t kMaxHeldPackets = 4096;
constexpr uint64_t kMaxHeldBytes = 64ull << 20;

// The bytes one connection holds out of order, shared by its queues at every ordered node.
using THeldBytes = std::shared_ptr<std::atomic<uint64_t>>;

enum class TQueueResult { qrQueued, qrStale, qrOverflow };

class TVQKDXNodeClient {
public:
    // Without a connection's account the client's own queue is its budget.
    explicit TVQKDXNodeClient(uint32_t aClientId, THeldBytes aHeldBytes = nullptr)
        : fClientId(aClientId),
          fHeldBytes(aHeldBytes ? std::move(aHeldBytes) : std::make_shared<std::atomic<uint64_t>>(0)) {}
    ~TVQKDXNodeClient();
    TVQKDXNodeClient(const TVQKDXNodeClient&) = delete;
    TVQKDXNodeClient& operator=(const TVQKDXNodeClient&) = delete;

    uint32_t ClientId() const { return fClientId; }
    std::mutex& Lock() { return fLock; }
    // The caller holds Lock(). qrStale: the id was delivered or is already held, nothing queued.
    // qrOverflow: the client already holds too many packets or bytes, nothing queued.
    TQueueResult QueuePacket(TVQKDXCommand* aPacket);
    // The caller holds Lock(). The next packet in numbering order with its reference, or null.
    TVQKDXCommand* GetNextCommand();
    // The caller holds Lock(). Whether aPacket may be delivered at once, past the queue: nothing is
    // held or being delivered and it is the next in numbering.
    bool IsNextNow(const TVQKDXCommand* aPacket) const {
        return !fIsBusy && fQueue.empty() && aPacket->SourcePID() == fLastPacketId + 1;
    }
    // The caller holds Lock(). Counts the packet IsNextNow allowed as delivered.
    void DeliveredNow() { ++fLastPacketId; }
    bool IsBusy() const { return fIsBusy; }
    void SetBusy(bool aBusy) { fIsBusy = aBusy; }
    uint32_t LastPacketId() const { return fLastPacketId; }
    size_t QueuedCount() const { return fQueue.size(); }
    uint64_t QueuedBytes() const { return fQueuedBytes; }

private:
    uint32_t fClientId;
    std::mutex fLock;
    bool fIsBusy = false;
    uint32_t fLastPacketId = 0;
    uint64_t fQueuedBytes = 0;
    THeldBytes fHeldBytes;
    std::vector<TVQKDXCommand*> fQueue; // sorted by SourcePID
};

class TVQKDXNodeClientList {
public:
    void RegisterClient(uint32_t aClientId, THeldBytes aHeldBytes = nullptr);
    void UnRegisterClient(uint32_t aClientId);
    // The caller holds Lock().
    std::shared_ptr<TVQKDXNodeClient> FindClient(uint32_t aClientId) const;
    std::mutex& Lock() const { return fLock; }

private:
    mutable std::mutex fLock;
    std::vector<std::shared_ptr<TVQKDXNodeClient>> fClients;
};

} // namespace service
