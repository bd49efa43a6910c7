// Node UNCL: the service cannot read the users' network shares, so session clients that can walk
// them announce themselves (SUNC). The first to announce is the active client: the network locator
// provider's requests go to it, and only its findings (IDXD) and file bytes (GETR) are taken in.
// When it leaves, pending work ends as not done and the next announcer takes over.
#pragma once

#include "foundation/synchronisation.h"
#include "service/host/pipeserver.h"
#include "service/indexing/networkprovider.h"
#include "service/protocol/monitor.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service {

class TFontStatusMonitor;
class TLibraryManager;

FOUNDATION_EXCEPTION(EPipeUNCLocatorNodeException, Exception);

constexpr TVQKDXCommandSignature kNodeUNCL = MakeTag("UNCL");
constexpr TVQKDXCommandSignature kCmdSUNC = MakeTag("SUNC");
constexpr TVQKDXCommandSignature kCmdIDXP = MakeTag("IDXP");
constexpr TVQKDXCommandSignature kCmdIDXF = MakeTag("IDXF");
constexpr TVQKDXCommandSignature kCmdABRT = MakeTag("ABRT");
constexpr TVQKDXCommandSignature kCmdGETR = MakeTag("GETR");
constexpr TVQKDXCommandSignature kCmdIDXD = MakeTag("IDXD");

// One pending request for the bytes of a font's files. Whoever takes it out of the pending list
// (the reply, an abort, or its waiter giving up) is the only one that touches the index data.
class TUNCLocatorResRequest : public foundation::TObjectEx {
public:
    TUNCLocatorResRequest(TFontIndexData& aIndexData, uint32_t aRequestId, uint32_t aSocketId);
    FOUNDATION_CLASS(TUNCLocatorResRequest);

    // True when the request was released within the time-out (milliseconds).
    bool WaitFor(uint32_t aTimeOut) { return fReadyEvent.WaitFor(aTimeOut); }
    void Release(bool aResult) {
        fResult = aResult;
        fReadyEvent.Signal();
    }

    TFontIndexData* fIndexData;
    foundation::TEventObject fReadyEvent{"TUNCLocatorResRequest.fReadyEvent", false, true};
    uint32_t fRequestId;
    uint32_t fSocketId; // the client it was sent to; a reply from any other is not taken
    std::atomic<bool> fResult{false};
};
using TUNCLocatorResRequestPtr = std::shared_ptr<TUNCLocatorResRequest>;

class TUNCLocatorFileIndexRequest : public foundation::TObjectEx {
public:
    TUNCLocatorFileIndexRequest(std::string aFileName, uint32_t aRequestId)
        : fFileName(std::move(aFileName)), fRequestId(aRequestId) {}
    FOUNDATION_CLASS(TUNCLocatorFileIndexRequest);

    std::string fFileName;
    uint32_t fRequestId;
};

// The file bytes of one GETR reply: the first file and, for a two-file font, the second.
struct TUNCLocatorResourceBlocks {
    std::unique_ptr<uint8_t[]> Data[2];
    uint32_t Size[2] = {0, 0};
    int Count = 0;
};

// The payloads the node sends. IDXP and IDXF: a 32-bit id, two bytes, the path's length in UTF-16
// code units, the path, one spare byte.
std::string UNCLocatorPathPayload(uint32_t aId, uint8_t aByte4, uint8_t aByte5, const std::string& aPath);
std::string UNCLocatorAbortPayload(uint32_t aLibEntry);
// The request id, the serialised paths of the datum's resources in a length record, one spare byte.
std::string UNCLocatorResourceRequestPayload(uint32_t aRequestId, const TFontIndexData& aIndexData);

// The request id and the length record of a GETR reply; false when the payload does not hold them.
bool ReadUNCLocatorReplyRecord(const uint8_t* aPayload, uint32_t aSize, uint32_t& aRequestId,
                               const uint8_t*& aData, uint32_t& aLength);
// The file blocks of a GETR reply for a datum of aResourceCount resources. Raises a read error when
// a block's stored length differs from the size in front of it, when a second file is named for a
// one-file datum, or when anything is cut short; nothing is allocated beyond the bytes present.
void ReadUNCLocatorResources(const uint8_t* aData, uint32_t aLength, size_t aResourceCount,
                             TUNCLocatorResourceBlocks& aBlocks);

class TPipeUNCLocatorNode : public TPipeServerNode, public INetworkLocatorProvider {
public:
    TPipeUNCLocatorNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    ~TPipeUNCLocatorNode() override;
    FOUNDATION_CLASS(TPipeUNCLocatorNode, EPipeUNCLocatorNodeException, "Nodes.UNCLocator");
    static TPipeServerNodeInfo GetNodeInfo() { return {"UNCLocator", kNodeUNCL, false}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;
    // Findings and resource answers are only read and handed on (the answer wakes the thread that
    // waits for it): taken in on the thread that read them. A new locating client goes to a worker.
    bool TryRecvInline(TVQKDXCommand* aCommand) override;
    void SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) override;

    bool IndexDirectory(const std::string& aPath, bool aRecursive, bool aAllFiles,
                        uint32_t aLibEntry) override;
    bool IndexFile(const std::string& aFileName) override;
    bool GetResources(TFontIndexData& aIndexData) override;
    bool AbortDirectory(uint32_t aLibEntry) override;
    // The client reported the file request done.
    void ForgetRequest(uint32_t aRequestId) override;
    uint64_t LocatingConnection() override { return fActiveId.load(); }

    uint32_t ActiveSocket() const { return fActiveId.load(); }
    size_t PendingFileRequests();

    // How long GetResources waits for the client's reply before it gives up (tests shorten it).
    static void SetResourceTimeLimit(std::chrono::milliseconds aLimit);
    static std::chrono::milliseconds ResourceTimeLimit();

private:
    void RegisterUNCClient(TVQKDXCommand* aCommand);
    void ReceiveIndexData(TVQKDXCommand* aCommand);
    void ReceiveResources(TVQKDXCommand* aCommand);
    void ActiveSocketChanged(uint32_t aOldId, uint32_t aNewId);
    // Releases every resource waiter with false and empties the file requests, which the provider is
    // told of when aAbortFiles.
    void AbortRequests(bool aAbortFiles);
    uint32_t NextRequestId() { return fRequestCounter.fetch_add(1) + 1; }
    void SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag, const std::string& aPayload);

    TVQKDXActiveSocketMonitor fSocketMonitor;
    TNetworkLocatorProvider* fUNCLocator = nullptr;
    TFontStatusMonitor* fFontStatusMonitor = nullptr;
    TLibraryManager* fFontLibrary = nullptr;

    std::mutex fResLock;
    std::vector<TUNCLocatorResRequestPtr> fResRequests;
    bool fClosing = false; // under fResLock: no request is listed once the node is going
    std::mutex fFileLock;
    std::vector<std::unique_ptr<TUNCLocatorFileIndexRequest>> fFileRequests;
    std::atomic<uint32_t> fRequestCounter{0};
    // Read without the monitor's lock when a command is addressed; set first thing on a change.
    std::atomic<uint32_t> fActiveId{0};

    // The published provider reference; destruction waits until every copy of it is dropped.
    std::shared_ptr<INetworkLocatorProvider> fPublished;
    foundation::TEventObject fUnpublished{"TPipeUNCLocatorNode.fUnpublished", false, false};
};

} // namespace service
