/*
 * Asks the service's preview generator for the data of one font and hands the reply to the
 * caller's callback. The request methods refuse id 0 and give Send a single encoded number, which
 * it books in fRequests together with the callback before the library is called. The reply comes
 * back through the static RequestReady, which finds the booked request by its id. Load must have
 * obtained fGenerator first, otherwise Send raises.
 */
#include "app/client/previewgenerator.h"

#include "foundation/cardinallist.h"

namespace app {

// Runs before the member fPreviews is destroyed. Releasing empties the entries, so that
// destruction then frees the list alone; without acceptance it frees the previews as well.
TLettrixPreviewGeneratorReadyParms::~TLettrixPreviewGeneratorReadyParms() {
    // Previews the receiver took are released, not freed.
    if (fKeepData)
        for (auto& preview : fPreviews)
            (void)preview.release();
}

void TLettrixPreviewGenerator::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    // Drops an interface left from an earlier Load before Ask fills the same pointer, or that
    // reference would be lost.
    ReleaseIntf(fGenerator);
    if (!Ask(aClient, clientlib::kPreviewGeneratorGuid, fGenerator))
        DependencyError(clientlib::kPreviewGeneratorGuid);
}

void TLettrixPreviewGenerator::Stop() {
    TLettrixClientModule::Stop();
    fRequests.AbortAll();
}

void TLettrixPreviewGenerator::Unload() {
    TLettrixClientModule::Unload();
    ReleaseIntf(fGenerator);
}

int32_t TLettrixPreviewGenerator::RequestPreview(int32_t aCollectionId, bool aIsPost,
                                                 TLettrixPreviewGeneratorReadyCallback aCallBack) {
    if (aCollectionId == 0)
        throw ELettrixClientModuleException("TPreviewGenerator.RequestPreview (POST) aCollectionId = 0");
    // The sign carries the kind of request: id 5 goes out as 5, or as 4294967291 (0xFFFFFFFB) with
    // aIsPost. Zero has no distinct negative, so it could not express the choice. Widening to 64
    // bits first keeps the negation of the lowest int32_t from overflowing.
    return Send(aIsPost ? uint32_t(-int64_t(aCollectionId)) : uint32_t(aCollectionId), aCallBack);
}

int32_t TLettrixPreviewGenerator::RequestPreview(int32_t aCollectionId,
                                                 TLettrixPreviewGeneratorReadyCallback aCallBack) {
    if (aCollectionId == 0)
        throw ELettrixClientModuleException("TPreviewGenerator.RequestPreview aCollectionId = 0");
    return Send(uint32_t(aCollectionId), aCallBack);
}

int32_t TLettrixPreviewGenerator::Send(uint32_t aValue, TLettrixPreviewGeneratorReadyCallback aCallBack) {
    if (!fGenerator)
        throw ELettrixClientModuleException("TLettrixPreviewGenerator has no preview generator interface");
    foundation::TCardinalList ids;
    ids.push_back(aValue);
    // The library is given a bare pointer into this string, so it must stay alive until the call
    // below has been made.
    const std::string bytes = ids.Serialize();
    auto request = std::make_unique<TLettrixPreviewGeneratorRequest>();
    request->CallBack = aCallBack;
    return fRequests.Request(std::move(request), [&] {
        return fGenerator->RequestPreview(&RequestReady, this, reinterpret_cast<const uint8_t*>(bytes.data()),
                                          int32_t(bytes.size()));
    });
}

void TLettrixPreviewGenerator::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData,
                                            uint32_t aDataSize) {
    auto& self = *static_cast<TLettrixPreviewGenerator*>(aSelf);
    self.fRequests.Ready(
        aRequestId, "Preview ready that was not requested??", "TPreviewGenerator.RequestReady", true,
        TReplyDisposal::rdFreeAtOnce,
        [&](TLettrixPreviewGeneratorRequest& aRequest) {
            auto parms = std::make_unique<TLettrixPreviewGeneratorReadyParms>(&self, aRequest.RequestId());
            // A damaged block ends the reading; the previews read before it are delivered.
            try {
                parms->fPreviews.DeSerialize(aData, aDataSize);
            } catch (const foundation::Exception&) {
            }
            return parms;
        },
        [&](TLettrixPreviewGeneratorReadyParms& aParms, TLettrixPreviewGeneratorRequest& aRequest) {
            // Stays false when the request no longer has a receiver, so the previews are then
            // freed with the reply.
            bool accepted = false;
            if (const auto callBack = self.fRequests.CallBackOf(aRequest)) callBack(aParms, accepted);
            aParms.fKeepData = accepted;
        });
}

} // namespace app
