/*
 * Asks the service for font summaries and hands each reply to the callback given with its request.
 * RequestSummaries files the request in fRequests and sends the serialized ids; the service
 * answers through the static RequestReady, which finds the request by its id, unpacks the data and
 * calls the receiver. Load must come before any request, and Stop aborts the outstanding ones
 * before Unload releases the interface.
 */
#include "app/client/summarygenerator.h"

#include "foundation/exceptionhandler.h"

namespace app {

TLettrixSummaryGenerator::TLettrixSummaryGenerator() : fRequests("TLettrixSummaryGenerator.fSyncLock") {}

TLettrixSummaryGenerator::~TLettrixSummaryGenerator() {
    ReleaseIntf(fGenerator);
}

void TLettrixSummaryGenerator::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    // Gives up the interface of an earlier Load before fGenerator is filled again.
    ReleaseIntf(fGenerator);
    if (!Ask(aClient, clientlib::kSummaryGeneratorGuid, fGenerator))
        throw ELettrixExampleException(DependencyText(ClassName(), clientlib::kSummaryGeneratorGuid));
}

void TLettrixSummaryGenerator::Stop() {
    TLettrixClientModule::Stop();
    fRequests.AbortAll();
}

void TLettrixSummaryGenerator::Unload() {
    TLettrixClientModule::Unload();
    ReleaseIntf(fGenerator);
}

int32_t TLettrixSummaryGenerator::RequestSummaries(const foundation::TCardinalList& aFontIds,
                                                   service::TSummaryBlocks aBlocks,
                                                   TSummaryGeneratorReadyCallback aCallBack) {
    // An empty list sends nothing, and its callback is not called; the caller can tell by the -1.
    if (aFontIds.empty()) return -1;
    if (!fGenerator) throw ELettrixExampleException("TLettrixSummaryGenerator has no summary generator interface");
    const std::string ids = aFontIds.Serialize();
    auto request = std::make_unique<TLettrixSummaryGeneratorRequest>();
    request->CallBack = aCallBack;
    return fRequests.Request(std::move(request), [&] {
        // The lambda and the pointer refer to the local ids, so both are valid only until this
        // method returns.
        return fGenerator->RequestSummaries(&RequestReady, aBlocks, this, reinterpret_cast<const uint8_t*>(ids.data()),
                                            uint32_t(ids.size()));
    });
}

int32_t TLettrixSummaryGenerator::RequestSummary(uint32_t aFontId, service::TSummaryBlocks aBlocks,
                                                 TSummaryGeneratorReadyCallback aCallBack) {
    // Id 0 raises an exception, whereas an empty list in RequestSummaries just returns -1.
    if (aFontId == 0) throw ELettrixExampleException("TLettrixSummaryGenerator.RequestSummary aFontId = 0");
    return RequestSummaries(foundation::TCardinalList{aFontId}, aBlocks, aCallBack);
}

void TLettrixSummaryGenerator::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData,
                                            uint32_t aDataSize) {
    auto& self = *static_cast<TLettrixSummaryGenerator*>(aSelf);
    self.fRequests.Ready(
        aRequestId, "Summary ready that was not requested??", "TSummaryGenerator.RequestReady", true,
        TReplyDisposal::rdFreeAtOnce,
        [&](TLettrixSummaryGeneratorRequest& aRequest) {
            auto parms = std::make_unique<TSummaryGeneratorReadyParams>(&self, aRequest.RequestId);
            // The summaries must be unpacked before ValidateResources can go through them.
            parms->fSummaries.DeSerialize(aData, aDataSize, parms->fOwned);
            parms->fSummaries.ValidateResources();
            return parms;
        },
        [&](TSummaryGeneratorReadyParams& aParms, TLettrixSummaryGeneratorRequest& aRequest) {
            // A receiver's failure is recorded for the next error report and goes no further.
            bool accepted = false;
            try {
                self.fRequests.CallReceiver(aRequest, aParms, accepted);
            } catch (const std::exception& e) {
                foundation::TExceptionHandler::StoreException(
                    std::string("TLettrixSummaryGenerator.RequestReady raised an exception: ") + e.what());
                // The receiver's call may have set the flag before it raised, so it is cleared
                // again and fKeepData stays false after a failure.
                accepted = false;
            }
            aParms.fKeepData = accepted;
        });
}

} // namespace app
