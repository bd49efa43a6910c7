// The view generator node: compiled, active, group, named and resource-error views, the view list
// and a view's source, deleting and renaming saved views; each reply carries three result blocks.
#pragma once

#include "clientlib/requestnode.h"
#include "foundation/podbuffer.h"
#include "service/payloads/viewparts.h"
#include "service/payloads/viewrequest.h"

#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

namespace clientlib {

struct TViewGeneratorRequest {
    int32_t fRequestId;
    std::u16string fName;
    uint32_t fRequestTime;
    TViewGeneratorReadyCallback fCallBack;
    void* fUserData;
    // What the request asks for apart from its id, as the service keys it: the service answers only
    // the newest of a run of requests with the same key, and its answer is the answer of them all.
    // Empty for requests that change the views, which are each answered.
    std::string fKey;
};
using TViewRequestList = TRequestList<TViewGeneratorRequest>;

constexpr uint32_t kViewPayloadSize = service::TViewRequest::kSize;
constexpr size_t kViewNameMaxChars = service::TViewRequest::kNameChars;

class TGlyphraneViewGeneratorNode : public TFeatureNode<IGlyphraneViewGenerator> {
public:
    explicit TGlyphraneViewGeneratorNode(service::TVQKDXCommandRouter* aRouter);
    ~TGlyphraneViewGeneratorNode() override;
    FOUNDATION_CLASS(TGlyphraneViewGeneratorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.ViewGenerator"); }

    int32_t CompileView(TViewGeneratorReadyCallback aCallback, void* aUserData, const char16_t* aName,
                        const char16_t* aSource) override;
    int32_t DeleteView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                       const char16_t* aName) override;
    int32_t RequestActiveView(TViewGeneratorReadyCallback aCallback, void* aUserData) override;
    int32_t RequestGroupView(TViewGeneratorReadyCallback aCallback, void* aUserData, int32_t aGroupId,
                             bool aRecursive) override;
    int32_t RequestNamedView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                             const char16_t* aName) override;
    int32_t RequestViewList(TViewGeneratorReadyCallback aCallback, void* aUserData,
                            uint8_t aSection) override;
    int32_t RequestViewSource(TViewGeneratorReadyCallback aCallback, void* aUserData,
                              const char16_t* aName) override;
    int32_t RequestResErrorView(TViewGeneratorReadyCallback aCallback, void* aUserData) override;
    int32_t RenameView(TViewGeneratorReadyCallback aCallback, void* aUserData, const char16_t* aOldName,
                       const char16_t* aNewName) override;

    bool SetPartReader(TViewPartReader aReader, void* aUserData) override;

    void RecvCommand(service::TVQKDXCommand* aCommand) override;
    size_t PendingCount() const { return fRequests.Count(); }

private:
    // The fixed request (service::TViewRequest) with the tag's parameters. Refused (-1) when the
    // name does not fit its field: a cut name could name another view.
    int32_t FixedRequest(service::TVQKDXCommandSignature aTag, TViewGeneratorReadyCallback aCallback,
                         void* aUserData, service::TViewRequest aRequest,
                         service::TViewRequestParams aParams = service::TViewRequestParams::None);
    int32_t Queue(std::u16string aName, TViewGeneratorReadyCallback aCallback, void* aUserData,
                  std::string aKey = std::string());
    // A request's key: the tag and the payload's bytes from 4 to aEnd.
    static std::string Key(service::TVQKDXCommandSignature aTag, const service::TVQKDXCommand& aPacket,
                           uint32_t aEnd);
    void Deliver(const TViewGeneratorRequest& aRequest, const uint8_t* aStatic, const uint8_t* aDynamic,
                 const uint8_t* aTags, uint32_t aStaticSize, uint32_t aDynamicSize, uint32_t aTagsSize);

    void AcknowledgePart(int32_t aRequestId, const service::TViewPartTrailer& aTrailer);

    // Bytes appended at the end, grown by realloc: the allocator grows a large block by remapping
    // its pages, so a grid that grows as its parts come is not copied each time it grows.
    // The parts of replies still coming, by request id. Each part is appended to its grids once
    // those before it are: the grids are whole when the last part has come, with nothing to join.
    struct TPart {
        std::string Static, Dynamic;
        uint32_t Rows = 0;
        // Acknowledged once the reader has read it: the service sends a part only while few wait,
        // so a reader slower than the socket holds the service up rather than the parts piling up
        // here, copied, for the whole of a large view.
        bool AckWhenRead = false;
    };
    struct TPartial {
        uint32_t Run = 0;
        bool Abandoned = false;
        // How many parts the grids hold, their rows, and the parts that came before their turn.
        uint32_t Next = 0;
        uint64_t Rows = 0;
        foundation::TPodBuffer<char> Static, Dynamic;
        std::map<uint32_t, TPart> Early;
        // Set by the last part: how many parts came before it, and the tag counts.
        bool HasLast = false;
        uint32_t Count = 0;
        std::string Tags;
        bool Failed = false;
        // With a part reader: one thread at a time hands the parts over in their order (Reading),
        // the reader holds rows of this request (Handed), which go before the next part (DropDue);
        // a whole reply came meanwhile (Superseded); the bytes handed over; the reply was read by
        // the reader and goes without grids (ByReader).
        bool Reading = false;
        bool Handed = false;
        bool DropDue = false;
        bool Superseded = false;
        uint64_t Bytes = 0;
        bool ByReader = false;
    };
    // Hands the parts of the reply whose partial aAt this thread holds the turn for to the reader
    // in their order, starting with this thread's own part aOwn (aOwnIndex) where it is next: true
    // when the reply is now whole, read by the reader, in aWhole.
    bool HandParts(int32_t aRequestId, std::unique_lock<std::mutex>& aLock,
                   std::map<int32_t, TPartial>::iterator aAt, const uint8_t* aOwnStatic,
                   uint32_t aOwnStaticSize, const uint8_t* aOwnDynamic, uint32_t aOwnDynamicSize,
                   uint32_t aOwnRows, uint32_t aOwnRun, uint32_t aOwnIndex, TPartial& aWhole);
    void CallReader(int32_t aRequestId, TViewPartEvent aEvent, uint32_t aFrom,
                    const uint8_t* aStatic = nullptr, uint32_t aStaticSize = 0,
                    const uint8_t* aDynamic = nullptr, uint32_t aDynamicSize = 0, uint32_t aRows = 0);
    // A part of a reply in parts (service/payloads/viewparts.h); true when the reply is now whole
    // in aWhole.
    bool TakePart(int32_t aRequestId, const service::TViewPartTrailer& aTrailer, const uint8_t* aBlocks,
                  uint32_t aSize1, uint32_t aSize2, uint32_t aSize3, TPartial& aWhole);

    TViewRequestList fRequests;
    std::atomic<int32_t> fViewCounter{0};
    std::mutex fPartialsLock;
    std::map<int32_t, TPartial> fPartials;
    // Requests whose parts made their reply (or a whole reply answered them): a copy or a part of
    // an earlier run that comes late, on another thread, is no new reply. The newest few are kept.
    std::set<int32_t> fPartsEnded;
    void PartsEnded(int32_t aRequestId);
    TViewPartReader fPartReader = nullptr;
    void* fPartReaderData = nullptr;
};

// Registers the node class when the library initialises.
void ViewGeneratorUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
