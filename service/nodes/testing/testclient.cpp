/*
 * Connects to a service pipe as a client and keeps the packets that come back until a test takes
 * them. Sending to a service node first makes a recorder node of the same id; whatever the router
 * hands that recorder is copied into one queue, which WaitFor and Count search by node and tag.
 * The router's callbacks and the recorders run on other threads, so fLock guards the queue, the
 * statuses and the removed flag, and fCond wakes the waiting test after each change. A separate
 * lock guards the map of nodes. An object serves one connection: Disconnect frees the router that
 * Connect and Send need.
 */
#include "service/nodes/testing/testclient.h"

#include "service/db/serialization.h"
#include "service/protocol/handshake.h"
#include "service/protocol/protocolconstants.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace service::testing {

class TTestClient::TRecorderNode : public TVQKDXCommandNode {
public:
    TRecorderNode(TTestClient& aOwner, uint32_t aNodeId, TVQKDXCommandRouter* aRouter)
        : TVQKDXCommandNode(TagToString(aNodeId), aNodeId, false, aRouter), fOwner(aOwner) {}
    // Recorded on the socket's thread as it reads: a worker would take the newest of the packets
    // queued for it first, so two replies sent back to back could be recorded the other way round.
    bool TryRecvInline(TVQKDXCommand* aCommand) override {
        fOwner.Record(aCommand);
        return true;
    }
    // Whichever way the router delivers a packet, it ends in the same queue.
    void RecvCommand(TVQKDXCommand* aCommand) override { fOwner.Record(aCommand); }

private:
    TTestClient& fOwner;
};

TTestClient::TTestClient() {
    // The recorders take packets on the socket's thread; the one worker is left only what the router
    // does not offer there.
    fRouter = foundation::TThreadEx::Create<TVQKDXCommandRouter>(false, 1u, 0);
    fRouter->SetOnRouterStatus([this](TVQKDXStatusCode aStatus, TVQKDXErrorCode, const std::string&) {
        std::lock_guard<std::mutex> g(fLock);
        // The whole history is kept, not just the latest status, so Connect still finds scReady if
        // another status arrives before it wakes.
        fStatuses.push_back(aStatus);
        fCond.notify_all();
    });
    fRouter->RegisterSocketEvent(this, [this](TVQKDXCommandSocket*, TVQKDXSocketEventType aType) {
        std::lock_guard<std::mutex> g(fLock);
        // Never cleared again: once its socket is removed, this client cannot report a successful
        // Connect.
        if (aType == setRemove) fRemoved = true;
        fCond.notify_all();
    });
}

TTestClient::~TTestClient() {
    Disconnect();
}

bool TTestClient::Connect(const std::string& aPipeName, int aTimeoutMs) {
    TVQKDXCommandSocketHandshake::SetLibIdent(
        MakeIdentInfo("KDXL", {1, 0, 0, 0}, "Orvendal Corvane Library", kClientLibraryIdentGUID));
    TVQKDXCommandSocketHandshake::SetAppIdent(
        MakeIdentInfo("LXCL", {11, 0, 0, 0}, "Node test", TVQKDXGuid{}));
    auto pipe = std::make_unique<TNamedPipeClientSocket>();
    // The time-out applies once to opening the pipe and once more to the handshake, so 10000 can
    // take about 20 seconds. A value below 10 gives no attempt at all, and Connect returns false.
    for (int i = 0; i < aTimeoutMs / 10 && !pipe->Connect(aPipeName); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!pipe->Connected()) return false;
    fRouter->AddSocket(foundation::TThreadEx::Create<TVQKDXCommandSocket>(0u, std::move(pipe)));
    std::unique_lock<std::mutex> g(fLock);
    // A removed socket ends the wait at once and counts as failure, even if scReady had been seen
    // before.
    return fCond.wait_for(g, std::chrono::milliseconds(aTimeoutMs), [&] {
        return fRemoved || std::find(fStatuses.begin(), fStatuses.end(), scReady) != fStatuses.end();
    }) && !fRemoved;
}

void TTestClient::Disconnect() {
    // A second call, such as the destructor's after an explicit Disconnect, has nothing left to
    // do.
    if (!fRouter) return;
    // The callback captures this object, so it is withdrawn before the router is torn down.
    fRouter->UnRegisterSocketEvent(this);
    // The router goes first: it ends its workers and detaches the nodes.
    fRouter.reset();
    std::lock_guard<std::mutex> g(fNodesLock);
    fNodes.clear();
}

// Makes the recorder on first use and then keeps it until Disconnect, so later sends go through
// the same node. The map holds pointers, so a returned reference stays good while other nodes are
// added.
TTestClient::TRecorderNode& TTestClient::NodeFor(uint32_t aNodeId) {
    std::lock_guard<std::mutex> g(fNodesLock);
    auto& node = fNodes[aNodeId];
    if (!node) node = std::make_unique<TRecorderNode>(*this, aNodeId, fRouter.get());
    return *node;
}

void TTestClient::Listen(const char (&aNode)[5]) {
    // Creating the recorder is the whole effect; call this before causing the broadcast to be
    // heard.
    NodeFor(MakeTag(aNode));
}

uint32_t TTestClient::Send(const char (&aNode)[5], const char (&aTag)[5], const std::string& aPayload) {
    // Adopt takes over the new packet's reference, so the packet is released when this method
    // returns unless the router holds it too.
    TManagedRef<TVQKDXCommand> packet = TManagedRef<TVQKDXCommand>::Adopt(
        TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
    packet->SetDestNID(MakeTag(aNode));
    packet->SetDestCID(0);
    return NodeFor(MakeTag(aNode)).SendEx(MakeTag(aTag), packet.get());
}

uint32_t TTestClient::SendTag(const char (&aNode)[5], const std::string& aTag, const std::string& aPayload) {
    // A tag shorter than four characters is padded with zeros and a longer one is cut to four.
    char tag[5] = {};
    std::memcpy(tag, aTag.data(), std::min<size_t>(aTag.size(), 4));
    TManagedRef<TVQKDXCommand> packet = TManagedRef<TVQKDXCommand>::Adopt(
        TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
    packet->SetDestNID(MakeTag(aNode));
    packet->SetDestCID(0);
    return NodeFor(MakeTag(aNode)).SendEx(MakeTag(tag), packet.get());
}

void TTestClient::Record(TVQKDXCommand* aCommand) {
    // The bytes are copied before the lock is taken, so the record does not depend on the command
    // afterwards and the lock is held only for the push.
    TReceivedPacket packet;
    packet.SourceNode = aCommand->SourceNID();
    packet.Tag = aCommand->CommandTagAsString();
    packet.Payload.assign(reinterpret_cast<const char*>(aCommand->Data()), aCommand->DataSize());
    packet.DestPID = aCommand->DestPID();
    std::lock_guard<std::mutex> g(fLock);
    fReceived.push_back(std::move(packet));
    fCond.notify_all();
}

std::optional<TReceivedPacket> TTestClient::WaitFor(const char (&aNode)[5], const char (&aTag)[5],
                                                    int aTimeoutMs) {
    const uint32_t node = MakeTag(aNode);
    const std::string tag(aTag, 4);
    std::unique_lock<std::mutex> g(fLock);
    std::optional<TReceivedPacket> found;
    // The condition itself takes the packet out while fLock is held, so two waiters cannot get the
    // same one. It is tested before any waiting, so a packet already recorded is returned at once,
    // the oldest match first; the others keep their order.
    fCond.wait_for(g, std::chrono::milliseconds(aTimeoutMs), [&] {
        for (auto it = fReceived.begin(); it != fReceived.end(); ++it)
            if (it->SourceNode == node && it->Tag == tag) {
                found = std::move(*it);
                fReceived.erase(it);
                return true;
            }
        return false;
    });
    return found;
}

size_t TTestClient::Count(const char (&aNode)[5], const char (&aTag)[5]) {
    const uint32_t node = MakeTag(aNode);
    const std::string tag(aTag, 4);
    std::lock_guard<std::mutex> g(fLock);
    size_t count = 0;
    for (const auto& p : fReceived)
        if (p.SourceNode == node && p.Tag == tag) ++count;
    return count;
}

std::string TTestClient::RequestRecord(uint32_t aRequestId, const std::string& aData) {
    // The length leaves out the spare byte: id 7 with "abc" gives 7, 3, the three letters and a
    // zero, 12 bytes in all.
    std::string bytes(8, '\0');
    const uint32_t length = uint32_t(aData.size());
    std::memcpy(bytes.data(), &aRequestId, 4);
    std::memcpy(bytes.data() + 4, &length, 4);
    bytes += aData;
    bytes.push_back('\0');
    return bytes;
}

bool TTestClient::ReadRecord(const std::string& aPayload, uint32_t& aRequestId, std::string& aData) {
    if (aPayload.size() < 8) return false;
    uint32_t length;
    std::memcpy(&aRequestId, aPayload.data(), 4);
    std::memcpy(&length, aPayload.data() + 4, 4);
    // The size check above keeps this subtraction from wrapping. Bytes beyond the stated length
    // are accepted here; WaitForGrid is the one that insists on the exact size.
    if (length > aPayload.size() - 8) return false;
    aData = aPayload.substr(8, length);
    return true;
}

std::string TTestClient::WaitForGrid(const char (&aNode)[5], const char (&aTag)[5], uint32_t aRequestId,
                                     TDBResultSet& aRows, int aTimeoutMs) {
    auto reply = WaitFor(aNode, aTag, aTimeoutMs);
    if (!reply) return "<no reply>";
    uint32_t id = 0;
    std::string grid;
    if (!ReadRecord(reply->Payload, id, grid)) return "<reply too short>";
    if (id != aRequestId) return "<reply to request " + std::to_string(id) + ">";
    // Eight bytes of head and one spare byte: a grid of 20 bytes must come in a payload of 29.
    if (reply->Payload.size() != grid.size() + 9) return "<reply length disagrees with its grid>";
    if (!TStringDBResultSet::DeSerialize(aRows, grid.data(), grid.size())) return "<grid does not read>";
    return std::string();
}

} // namespace service::testing
