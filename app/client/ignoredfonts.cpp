/*
 * Fetches the service's ignored fonts and sends the ids of fonts to take back, through one
 * interface and one request list. Load must succeed first; MakeRequest then records the receiver
 * and makes the call, and the reply comes in through RequestReady under the same request id.
 */
#include "app/client/ignoredfonts.h"

namespace app {

TLettrixIgnoredFonts::TLettrixIgnoredFonts() : fRequests("TLettrixIgnoredFonts.fSyncLock") {}

TLettrixIgnoredFonts::~TLettrixIgnoredFonts() {
    ReleaseIntf(fIgnoredFonts);
}

// Raises EIgnoredFontsException directly rather than through DependencyError, so a caller can tell
// this module's failure by its type.
void TLettrixIgnoredFonts::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fIgnoredFonts);
    if (!Ask(aClient, clientlib::kIgnoredFontsGuid, fIgnoredFonts))
        throw EIgnoredFontsException(DependencyText(ClassName(), clientlib::kIgnoredFontsGuid));
}

void TLettrixIgnoredFonts::Unload() {
    ReleaseIntf(fIgnoredFonts);
}

int32_t
TLettrixIgnoredFonts::MakeRequest(TIgnoredFontsReadyCallBack aCallback,
                                  const std::function<int32_t(clientlib::IGlyphraneIgnoredFonts&)>& aCall) {
    // No record is made until the interface is known to be there, so this failure adds nothing to
    // PendingRequests.
    if (!fIgnoredFonts) throw EIgnoredFontsException("TLettrixIgnoredFonts has no ignored fonts interface");
    auto request = std::make_unique<TIgnoredFontsRequest>();
    request->CallBack = aCallback;
    return fRequests.Request(std::move(request), [&] { return aCall(*fIgnoredFonts); });
}

int32_t TLettrixIgnoredFonts::RequestIgnoredList(TIgnoredFontsReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.RequestList(&RequestReady, this); });
}

int32_t TLettrixIgnoredFonts::UnIgnoreFonts(TIgnoredFontsReadyCallBack aCallback,
                                            const foundation::TCardinalList& aIds) {
    return MakeRequest(aCallback, [&](auto& aIntf) {
        // Serialised inside the call, so the bytes last just until UnIgnoreItems returns; the
        // library gets a pointer into them, not the string itself.
        const std::string data = aIds.Serialize();
        return aIntf.UnIgnoreItems(&RequestReady, this, reinterpret_cast<const uint8_t*>(data.data()),
                                   int32_t(data.size()));
    });
}

void TLettrixIgnoredFonts::AbortRequests(const TIgnoredFontsReadyCallBack& aCallback) {
    fRequests.AbortRequests(aCallback);
}

void TLettrixIgnoredFonts::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData,
                                        uint32_t aDataSize) {
    // aSelf is the this pointer handed over with the request, so the module must still exist
    // whenever the library answers.
    auto& self = *static_cast<TLettrixIgnoredFonts*>(aSelf);
    self.fRequests.Ready(
        aRequestId, "Ignored fonts list ready that was not requested??", "TLettrixIgnoredFonts.RequestReady",
        true, TReplyDisposal::rdFreeAtOnce,
        [&](TIgnoredFontsRequest& aRequest) {
            auto parms = std::make_unique<TLettrixIgnoredFontsReadyParms>(&self, int32_t(aRequest.ViewID));
            parms->fDataSet->DeSerialize(aData, aDataSize); // unreadable: an empty list, still delivered
            return parms;
        },
        [&](TLettrixIgnoredFontsReadyParms& aParms, TIgnoredFontsRequest& aRequest) {
            self.fRequests.CallReceiver(aRequest, aParms, aParms.fKeepSet);
        });
}

} // namespace app
