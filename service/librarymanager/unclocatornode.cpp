/*
 * Hands the service's requests for fonts on network paths to one connected client, the active one,
 * and takes its findings and file bytes back. A client joins by announcing itself with SUNC; when
 * the active one changes, the pending requests are dropped and the provider, library and font
 * status modules are told. Directory and file requests return once sent, while a request for bytes
 * blocks its thread until a reply, an abort or the time limit. The pending lists have a lock each,
 * and whoever takes a byte request off its list must settle it. An active id of 0 means no client,
 * and requests are then refused.
 */
#include "service/librarymanager/unclocatornode.h"

#include "foundation/bytereader.h"
#include "foundation/initializer.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "platform/pipe.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/indexing/fontlocator.h"
#include "service/librarymanager/librarymanager.h"
#include "service/protocol/clienttypes.h"
#include "service/protocol/router.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace service {

namespace {

// Makes the node class known to the pipe server at initialisation and takes it back at
// finalisation.
void UNCLocatorNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TPipeUNCLocatorNode>();
    if (aEvent == foundation::ieFinalize) TPipeServerNode::Unregister<TPipeUNCLocatorNode>();
}

// The initialiser runs for its side effect during static initialisation; the variable itself is
// not read in this file.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(UNCLocatorNodeUnit, 55);

// In milliseconds, so 120000 is two minutes. Atomic because it can be set while other threads are
// starting a wait.
std::atomic<int64_t> gResourceTimeLimitMs{120000};

using TCommandRef = TManagedRef<TVQKDXCommand>;

// Overwrites four bytes in place and does not grow the string, so the caller must have sized aOut
// to at least aOffset + 4 bytes.
void Put32(std::string& aOut, size_t aOffset, uint32_t aValue) {
    std::memcpy(aOut.data() + aOffset, &aValue, 4);
}

[[noreturn]] void ReadFailure(const std::string& aMessage) {
    throw foundation::EReadException(aMessage);
}

} // namespace

// Keeps a pointer to the caller's datum, not a copy. The datum must live until the request is
// released or off the list, which GetResources ensures by not returning earlier.
TUNCLocatorResRequest::TUNCLocatorResRequest(TFontIndexData& aIndexData, uint32_t aRequestId,
                                             uint32_t aSocketId)
    : fIndexData(&aIndexData), fRequestId(aRequestId), fSocketId(aSocketId) {}

// Layout: id at 0, two flag bytes at 4 and 5, the text length at 6, the UTF-16 text from 10, and
// one zero byte that the length does not count. For "//h/a" the length field holds 5, the text
// takes 10 bytes and the payload is 21 bytes long.
std::string UNCLocatorPathPayload(uint32_t aId, uint8_t aByte4, uint8_t aByte5, const std::string& aPath) {
    const std::string text = foundation::Utf8ToUtf16LEBytes(aPath);
    std::string out(10, '\0');
    Put32(out, 0, aId);
    out[4] = char(aByte4);
    out[5] = char(aByte5);
    // Two bytes make one code unit, so a character outside the basic plane counts as 2.
    Put32(out, 6, uint32_t(text.size() / 2));
    out += text;
    out.push_back('\0');
    return out;
}

// Has the same 11 bytes as a path payload with both flags clear and an empty path: the id, then
// zeros.
std::string UNCLocatorAbortPayload(uint32_t aLibEntry) {
    std::string out(11, '\0');
    Put32(out, 0, aLibEntry);
    return out;
}

// Layout: request id at 0, byte count of the serialised list at 4, the list from 8, and a closing
// zero byte outside that count. The list is the number of files followed by each full path, in the
// order of fResInfo; the reply's blocks are stored back by that same order.
std::string UNCLocatorResourceRequestPayload(uint32_t aRequestId, const TFontIndexData& aIndexData) {
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(aIndexData.fResInfo.size()));
    for (const auto& res : aIndexData.fResInfo)
        writer.WriteString(res->fPathInfo.Path + res->fPathInfo.FullName);
    const std::string data = writer.AsRawByteString();
    std::string out(8, '\0');
    Put32(out, 0, aRequestId);
    Put32(out, 4, uint32_t(data.size()));
    out += data;
    out.push_back('\0');
    return out;
}

// Splits a reply into request id, length and body. aData points into aPayload and is not a copy,
// so it must not be used after the command is gone. On false the output values must not be used,
// as some may already be set.
bool ReadUNCLocatorReplyRecord(const uint8_t* aPayload, uint32_t aSize, uint32_t& aRequestId,
                               const uint8_t*& aData, uint32_t& aLength) {
    if (!aPayload || aSize < 8) return false;
    const foundation::TByteReader payload(aPayload, aSize);
    foundation::TByteReader body;
    if (!payload.ReadU32LEAt(0, aRequestId) || !payload.ReadU32LEAt(4, aLength) ||
        !payload.SubWindow(8, aLength, body))
        return false;
    aData = body.Memory();
    return true;
}

// Reads one or two file blocks, each preceded by its announced size; a Boolean after the first
// says whether a second follows. Throws EReadException on bad input, and aBlocks may then already
// hold the first block, so a caller must discard it.
void ReadUNCLocatorResources(const uint8_t* aData, uint32_t aLength, size_t aResourceCount,
                             TUNCLocatorResourceBlocks& aBlocks) {
    if (aResourceCount == 0) ReadFailure("Resources were sent for a font without files");
    foundation::TBinaryDeSerializer reader(aData, aLength);
    const foundation::TByteReader bytes(aData, aLength);
    auto readBlock = [&reader, &bytes, &aBlocks](int aIndex) {
        const uint32_t size = reader.ReadCardinal();
        // The block's letter, stored length and bytes are checked before anything is allocated for
        // it; the serializer then reads the block itself.
        const foundation::TByteReader rest = bytes.Window(size_t(reader.Position()), bytes.Size());
        // A stored block is its letter at 0, its length at 1 to 4 and its bytes from 5. An
        // announced size of 3 therefore needs 8 bytes here; a size of 0xFFFFFFFF with three bytes
        // behind it fails the window check before any buffer is made.
        uint8_t letter = 0;
        uint32_t stored = 0;
        foundation::TByteReader block;
        if (!rest.ReadU8At(0, letter) || !rest.ReadU32LEAt(1, stored))
            ReadFailure(foundation::SafeFormat("Resource block of %u bytes is cut short", {size}));
        if (letter != uint8_t(foundation::tlBlock) || stored != size)
            ReadFailure(foundation::SafeFormat("Resource block does not have the announced size of %u bytes",
                                               {size}));
        if (!rest.SubWindow(5, size, block))
            ReadFailure(foundation::SafeFormat("Resource block of %u bytes is cut short", {size}));
        auto buffer = std::make_unique<uint8_t[]>(size);
        reader.ReadBlock(buffer.get(), size);
        aBlocks.Data[aIndex] = std::move(buffer);
        aBlocks.Size[aIndex] = size;
        aBlocks.Count = aIndex + 1;
    };
    readBlock(0);
    if (reader.ReadBoolean()) {
        // Keeps Count within the number of files, so the caller can use a block's index as an
        // index into fResInfo.
        if (aResourceCount < 2) ReadFailure("A second resource was sent for a font of one file");
        readBlock(1);
    }
}

// Applies to waits that begin afterwards; a wait already running keeps the limit it read.
void TPipeUNCLocatorNode::SetResourceTimeLimit(std::chrono::milliseconds aLimit) {
    gResourceTimeLimitMs.store(aLimit.count());
}

std::chrono::milliseconds TPipeUNCLocatorNode::ResourceTimeLimit() {
    return std::chrono::milliseconds(gResourceTimeLimitMs.load());
}

// Publishing comes last because other threads can call the node from that moment, so the provider
// and module pointers must be set by then.
TPipeUNCLocatorNode::TPipeUNCLocatorNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()) {
    fSocketMonitor.SetOnSocketChange(
        [this](uint32_t aOld, uint32_t aNew) { ActiveSocketChanged(aOld, aNew); });
    fUNCLocator = aService.GetModule<TFontLocator>().GetProvider<TNetworkLocatorProvider>();
    if (!fUNCLocator) {
        // The callback captures this, and the destructor does not run for an object whose
        // constructor throws, so it is removed here.
        fSocketMonitor.SetOnSocketChange(nullptr);
        Raise("Failed to find UNC Locator provider!");
    }
    fFontLibrary = &aService.GetModule<TLibraryManager>();
    fFontStatusMonitor = &aService.GetModule<TFontStatusMonitor>();
    // The reference's deleter does not free the node: it tells the destructor the last holder let go.
    fPublished =
        std::shared_ptr<INetworkLocatorProvider>(static_cast<INetworkLocatorProvider*>(this),
                                                 [this](INetworkLocatorProvider*) { fUnpublished.Signal(); });
    SetNetworkLocatorProvider(fPublished);
}

// The order matters: first no more client changes, then no new callers, then the blocked ones are
// released, and only then does it wait for the last outside reference to go. Waiting before the
// release could hold the destructor up for the whole time limit.
TPipeUNCLocatorNode::~TPipeUNCLocatorNode() {
    fSocketMonitor.SetOnSocketChange(nullptr);
    // Another provider may have been published since, and that one is left in place.
    if (GetNetworkLocatorProvider() == fPublished) SetNetworkLocatorProvider(nullptr);
    {
        std::lock_guard<std::mutex> guard(fResLock);
        // Set under the lock that GetResources lists under: a request is either listed before this
        // and aborted below, or sees the flag and is refused. None can slip in after the abort and
        // block.
        fClosing = true;
    }
    // Waiters return false; pending files are only forgotten, the provider has stopped by now.
    AbortRequests(false);
    // A caller of the provider may still be inside an operation; it returns promptly now.
    fPublished.reset();
    fUnpublished.WaitFor(foundation::INFINITE);
}

void TPipeUNCLocatorNode::RecvCommand(TVQKDXCommand* aCommand) {
    switch (aCommand->CommandSig()) {
    case kCmdSUNC:
        RegisterUNCClient(aCommand);
        break;
    case kCmdIDXD:
        ReceiveIndexData(aCommand);
        break;
    case kCmdGETR:
        ReceiveResources(aCommand);
        break;
    default:
        UnknownCommand(aCommand);
    }
}

// Handles findings and file bytes at once on the calling thread. False leaves the command, SUNC
// included, to the caller.
bool TPipeUNCLocatorNode::TryRecvInline(TVQKDXCommand* aCommand) {
    const uint32_t tag = aCommand->CommandSig();
    if (tag != kCmdIDXD && tag != kCmdGETR) return false;
    RecvCommand(aCommand);
    return true;
}

void TPipeUNCLocatorNode::RegisterUNCClient(TVQKDXCommand* aCommand) {
    const uint32_t socket = aCommand->SourceCID();
    LogString(foundation::SafeFormat("Client with ID %d is telling me it supports UNC locating!", {socket}));
    // The active client is sent font paths and is believed about file contents.
    TVQKDXCommandRouter* router = Router();
    // Without a router the sender cannot be checked, so that counts as a refusal too.
    if (!router || !router->IsSessionClient(aCommand)) {
        LogWarning("SUNC refused from connection " + std::to_string(socket));
        return;
    }
    // If this makes the client active, the monitor calls ActiveSocketChanged, which answers it. A
    // client that queues behind an active one hears nothing until its turn comes.
    fSocketMonitor.AddSocket(socket);
}

void TPipeUNCLocatorNode::SocketChanged(TVQKDXCommandSocket* aSocket, TVQKDXSocketEventType aEventType) {
    TPipeServerNode::SocketChanged(aSocket, aEventType);
    // When the active client goes, this leads to ActiveSocketChanged with the next announced
    // client, or with 0 if there is none.
    if (aEventType == setRemove) fSocketMonitor.RemoveSocket(aSocket->SocketID());
}

// A change from 0 to 5 runs only the second half, from 5 to 0 only the first, and a handover from
// 5 to 8 runs both, so the library hears of a loss and a return even when there is no gap between
// clients.
void TPipeUNCLocatorNode::ActiveSocketChanged(uint32_t aOldId, uint32_t aNewId) {
    LogString(foundation::SafeFormat("Active socket changing from SocketID %d to %d", {aOldId, aNewId}));
    // First, so that a request listed from now on is addressed to the new client, not the old one.
    fActiveId.store(aNewId);
    // Each step runs even when an earlier one failed: a catalogue error must not keep the new client
    // from being told, nor leave waiters blocked.
    auto step = [this](const char* aWhat, const std::function<void()>& aStep) {
        try {
            aStep();
        } catch (const std::exception& e) {
            LogError(foundation::SafeFormat("%s failed: %s", {std::string(aWhat), std::string(e.what())}));
        }
    };
    if (aOldId != 0) {
        step("Aborting requests", [this] { AbortRequests(true); });
        step("Provider lost", [this] { fUNCLocator->ProviderLost(); });
        step("Library provider lost", [this] { fFontLibrary->ProviderLost(u'N'); });
    }
    if (aNewId != 0) {
        // The empty SUNC is the client's sign that it is now the active one.
        step("Announcing the active client", [this, aNewId] { SendTo(aNewId, kCmdSUNC, std::string()); });
        step("Installed fonts provider available",
             [this] { fFontStatusMonitor->Installed().ProviderAvailable(u'N'); });
        step("Library provider available", [this] { fFontLibrary->ProviderAvail(u'N'); });
    }
}

// Each list is swapped out under its own lock and worked through with no lock held. The mutexes
// are not recursive, so a call back into ForgetRequest from AbortFile would otherwise deadlock.
void TPipeUNCLocatorNode::AbortRequests(bool aAbortFiles) {
    std::vector<TUNCLocatorResRequestPtr> resources;
    {
        std::lock_guard<std::mutex> guard(fResLock);
        resources.swap(fResRequests);
    }
    // Their waiters find them gone from the list and return false.
    for (auto& request : resources)
        request->Release(false);
    std::vector<std::unique_ptr<TUNCLocatorFileIndexRequest>> files;
    {
        std::lock_guard<std::mutex> guard(fFileLock);
        files.swap(fFileRequests);
    }
    LogString(foundation::SafeFormat("Aborting %d resource requests", {uint32_t(resources.size())}));
    // With false the file requests are simply destroyed when this returns, without a word to the
    // provider.
    if (aAbortFiles)
        for (auto& request : files)
            fUNCLocator->AbortFile(request->fFileName);
}

// The active id is read once, so the id tested is also the id addressed. True means the request
// was sent, not that the client has found anything.
bool TPipeUNCLocatorNode::IndexDirectory(const std::string& aPath, bool aRecursive, bool aAllFiles,
                                         uint32_t aLibEntry) {
    const uint32_t active = fActiveId.load();
    if (active == 0) return false;
    SendTo(active, kCmdIDXP, UNCLocatorPathPayload(aLibEntry, aAllFiles ? 1 : 0, aRecursive ? 1 : 0, aPath));
    return true;
}

// Sends the file under a new id and lists it until ForgetRequest or an abort removes it.
bool TPipeUNCLocatorNode::IndexFile(const std::string& aFileName) {
    if (fActiveId.load() == 0) return false;
    const uint32_t id = NextRequestId();
    {
        std::lock_guard<std::mutex> guard(fFileLock);
        fFileRequests.push_back(std::make_unique<TUNCLocatorFileIndexRequest>(aFileName, id));
    }
    // Read again after listing: a change of client in between has either aborted the request or
    // already names the new client here.
    const uint32_t active = fActiveId.load();
    if (active == 0) {
        // The abort may have removed it already; ForgetRequest then just logs that.
        ForgetRequest(id);
        return false;
    }
    SendTo(active, kCmdIDXF, UNCLocatorPathPayload(id, 0, 0, aFileName));
    return true;
}

bool TPipeUNCLocatorNode::AbortDirectory(uint32_t aLibEntry) {
    const uint32_t active = fActiveId.load();
    if (active == 0) return false;
    SendTo(active, kCmdABRT, UNCLocatorAbortPayload(aLibEntry));
    return true;
}

// An unknown id is only logged, since an abort can empty the list before the answer comes in.
void TPipeUNCLocatorNode::ForgetRequest(uint32_t aRequestId) {
    std::lock_guard<std::mutex> guard(fFileLock);
    auto it = std::find_if(fFileRequests.begin(), fFileRequests.end(),
                           [aRequestId](const auto& r) { return r->fRequestId == aRequestId; });
    if (it == fFileRequests.end()) {
        LogString(foundation::SafeFormat(
            "Request %d has returned, >> BUT IS NOT IN THE LIST ! <<<  !!, remaining count: %d",
            {aRequestId, uint32_t(fFileRequests.size())}));
        return;
    }
    fFileRequests.erase(it);
    LogString(foundation::SafeFormat(
        "Request %d has returned, and has been removed from the requestlist, remaining count: %d",
        {aRequestId, uint32_t(fFileRequests.size())}));
}

size_t TPipeUNCLocatorNode::PendingFileRequests() {
    std::lock_guard<std::mutex> guard(fFileLock);
    return fFileRequests.size();
}

// Blocks the calling thread until the bytes are in the datum (true), or until refusal, abort or
// timeout (false). It must not return while a reply can still write to aIndexData, which belongs
// to the caller.
bool TPipeUNCLocatorNode::GetResources(TFontIndexData& aIndexData) {
    if (fActiveId.load() == 0) return false;
    const uint32_t id = NextRequestId();
    auto request = std::make_shared<TUNCLocatorResRequest>(aIndexData, id, 0);
    {
        // Listed before it is sent, so that no reply can come for a request not yet listed.
        std::lock_guard<std::mutex> guard(fResLock);
        if (fClosing) return false;
        // ActiveSocketChanged stores the new id before AbortRequests takes this lock. A request
        // carrying the old id is thus already listed when the abort comes and gets released,
        // rather than waiting for a client that has gone.
        request->fSocketId = fActiveId.load();
        if (request->fSocketId == 0) return false;
        fResRequests.push_back(request);
    }
    SendTo(request->fSocketId, kCmdGETR, UNCLocatorResourceRequestPayload(id, aIndexData));

    const int64_t limit = std::max<int64_t>(0, ResourceTimeLimit().count());
    // A negative limit becomes 0 and a huge one stays just below INFINITE, so a configured limit
    // cannot turn into an endless wait.
    if (request->WaitFor(uint32_t(std::min<int64_t>(limit, foundation::INFINITE - 1))))
        return request->fResult;
    {
        std::lock_guard<std::mutex> guard(fResLock);
        auto it = std::find(fResRequests.begin(), fResRequests.end(), request);
        // Still listed means nobody has taken it. Erasing it under the lock makes a late reply
        // find no request, so the datum is free to go.
        if (it != fResRequests.end()) {
            fResRequests.erase(it);
            LogWarning(foundation::SafeFormat("No resources for request %d within the time limit", {id}));
            return false;
        }
    }
    // A reply or an abort took the request just now; the reply may still be storing into the datum.
    request->WaitFor(foundation::INFINITE);
    return request->fResult;
}

// Matches a reply to its waiting request, stores the bytes and wakes the waiter.
void TPipeUNCLocatorNode::ReceiveResources(TVQKDXCommand* aCommand) {
    uint32_t id = 0, length = 0;
    const uint8_t* data = nullptr;
    if (!ReadUNCLocatorReplyRecord(aCommand->Data(), aCommand->DataSize(), id, data, length)) {
        LogWarning(foundation::SafeFormat("GETR refused: the reply record does not fit its %d bytes",
                                          {aCommand->DataSize()}));
        return;
    }
    TUNCLocatorResRequestPtr request;
    {
        std::lock_guard<std::mutex> guard(fResLock);
        // Only the client the request went to may answer it.
        auto it =
            std::find_if(fResRequests.begin(), fResRequests.end(), [&](const TUNCLocatorResRequestPtr& r) {
                return r->fRequestId == id && r->fSocketId == aCommand->SourceCID();
            });
        if (it != fResRequests.end()) {
            request = *it;
            // Taking it off the list makes this thread the one that must release it: neither an
            // abort nor the waiter's timeout can find it any more.
            fResRequests.erase(it);
        }
    }
    if (!request) {
        LogString("Errm... got a view while not requesting one ?! - Removed from queue ?");
        return;
    }
    // The waiter is released whatever happens here: with true only when every block was read.
    try {
        TUNCLocatorResourceBlocks blocks;
        TResourceInformationList& resources = request->fIndexData->fResInfo;
        // All blocks are read before the first is stored, so a reply that fails halfway leaves the
        // datum as it was.
        ReadUNCLocatorResources(data, length, resources.size(), blocks);
        for (int i = 0; i < blocks.Count; ++i)
            resources[size_t(i)]->SetData(std::move(blocks.Data[i]), blocks.Size[i]);
        // Must come after the last use of the datum, because the waiter may return and destroy it
        // as soon as it wakes.
        request->Release(true);
    } catch (const std::exception& e) {
        LogError(
            foundation::SafeFormat("GETR reply for request %d refused: %s", {id, std::string(e.what())}));
        request->Release(false);
    }
}

// Payloads that cannot be parsed, such as one cut inside its packet counter, throw in the
// constructor and are dropped. The sender's id goes along so that the provider can check it.
void TPipeUNCLocatorNode::ReceiveIndexData(TVQKDXCommand* aCommand) {
    // The provider takes findings only from the connection that is locating now.
    std::unique_ptr<TNetworkLocatorUNCData> data;
    try {
        data = std::make_unique<TNetworkLocatorUNCData>(aCommand->Data(), aCommand->DataSize(),
                                                        uint64_t(aCommand->SourceCID()));
    } catch (const std::exception& e) {
        LogError(foundation::SafeFormat("IDXD refused: %s", {std::string(e.what())}));
        return;
    }
    fUNCLocator->AddLocatorUNCData(std::move(data));
}

// The payload is copied into the packet, so callers may pass a temporary string. The destination
// must be set before SendEx.
void TPipeUNCLocatorNode::SendTo(uint32_t aSocketId, TVQKDXCommandSignature aTag,
                                 const std::string& aPayload) {
    TCommandRef packet = TCommandRef::Adopt(
        aPayload.empty() ? TVQKDXCommand::CreateEmpty()
                         : TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size())));
    packet->SetDestCID(aSocketId);
    packet->SetDestNID(kNodeUNCL);
    SendEx(aTag, packet.get());
}

} // namespace service
