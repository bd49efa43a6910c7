// The view generator node: compiled, active, group, named and resource-error views, the view list
// and a view's source, deleting and renaming saved views; each reply carries three result blocks.
#pragma once

#include "clientlib/requestnode.h"
#include "service/payloads/viewparts.h"
#include "service/payloads/viewrequest.h"

#include <map>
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
    void Deliver(const TViewGeneratorRequest& aRequest, const uint8_t* aBlocks, uint32_t aSize1,
                 uint32_t aSize2, uint32_t aSize3);

    void AcknowledgePart(int32_t aRequestId, const service::TViewPartTrailer& aTrailer);
    // A part of a reply in parts (service/payloads/viewparts.h); true when the reply is now whole
    // in aWhole, its three blocks one after the other.
    bool TakePart(int32_t aRequestId, const service::TViewPartTrailer& aTrailer, const uint8_t* aBlocks,
                  uint32_t aSize1, uint32_t aSize2, uint32_t aSize3, std::string& aWhole, uint32_t& aStatic,
                  uint32_t& aDynamic);

    TViewRequestList fRequests;
    std::atomic<int32_t> fViewCounter{0};
    // The parts of replies still coming, by request id. Kept part by part and joined once whole: a
    // grid grown in place would be copied as it grows.
    struct TPart {
        std::string Static, Dynamic;
        uint32_t Rows = 0;
    };
    struct TPartial {
        uint32_t Run = 0;
        bool Abandoned = false;
        std::map<uint32_t, TPart> Parts;
        // Set by the last part: how many parts came before it, and the tag counts.
        bool HasLast = false;
        uint32_t Count = 0;
        std::string Tags;
    };
    std::mutex fPartialsLock;
    std::map<int32_t, TPartial> fPartials;
};

// Registers the node class when the library initialises.
void ViewGeneratorUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
