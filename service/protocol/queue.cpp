#include "service/protocol/queue.h"

#include <algorithm>
#include <iterator>

namespace service {

namespace {
// Packet ids compare as a signed 32-bit difference, so numbering may wrap.
bool Before(const TVQKDXCommand* a, const TVQKDXCommand* b) {
    return int32_t(a->SourcePID() - b->SourcePID()) < 0;
}
} // namespace

TVQKDXNodeClient::~TVQKDXNodeClient() {
    for (TVQKDXCommand* cmd : fQueue)
        cmd->_Release();
    fHeldBytes->fetch_sub(fQueuedBytes);
}

TQueueResult TVQKDXNodeClient::QueuePacket(TVQKDXCommand* aPacket) {
    // An id at or below the last delivered one can never be next: held, it would stall the stream.
    if (int32_t(aPacket->SourcePID() - fLastPacketId) <= 0) return TQueueResult::qrStale;
    auto at = std::upper_bound(fQueue.begin(), fQueue.end(), aPacket, Before);
    if (at != fQueue.begin() && (*std::prev(at))->SourcePID() == aPacket->SourcePID())
        return TQueueResult::qrStale;
    if (fQueue.size() >= kMaxHeldPackets) return TQueueResult::qrOverflow;
    // Other nodes' workers charge the same account meanwhile: the bytes are taken, not just looked at.
    const uint64_t size = aPacket->TotalSize();
    uint64_t held = fHeldBytes->load();
    do {
        if (held + size > kMaxHeldBytes) return TQueueResult::qrOverflow;
    } while (!fHeldBytes->compare_exchange_weak(held, held + size));
    aPacket->_AddRef();
    fQueue.insert(at, aPacket);
    fQueuedBytes += aPacket->TotalSize();
    return TQueueResult::qrQueued;
}

TVQKDXCommand* TVQKDXNodeClient::GetNextCommand() {
    if (fQueue.empty() || fQueue.front()->SourcePID() != fLastPacketId + 1) return nullptr;
    TVQKDXCommand* cmd = fQueue.front();
    fQueue.erase(fQueue.begin());
    fQueuedBytes -= cmd->TotalSize();
    fHeldBytes->fetch_sub(cmd->TotalSize());
    ++fLastPacketId;
    return cmd;
}

void TVQKDXNodeClientList::RegisterClient(uint32_t aClientId, THeldBytes aHeldBytes) {
    std::lock_guard guard(fLock);
    fClients.push_back(std::make_shared<TVQKDXNodeClient>(aClientId, std::move(aHeldBytes)));
}

void TVQKDXNodeClientList::UnRegisterClient(uint32_t aClientId) {
    std::lock_guard guard(fLock);
    auto it =
        std::find_if(fClients.begin(), fClients.end(), [&](auto& c) { return c->ClientId() == aClientId; });
    if (it != fClients.end()) fClients.erase(it);
}

std::shared_ptr<TVQKDXNodeClient> TVQKDXNodeClientList::FindClient(uint32_t aClientId) const {
    for (const auto& c : fClients)
        if (c->ClientId() == aClientId) return c;
    return nullptr;
}

} // namespace service
