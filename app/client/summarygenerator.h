// The desktop program's client of the service's summary generator: given font ids and a set of
// summary blocks, one font summary per font reaches the receiver on the main thread.
#pragma once

#include "app/client/changenotifier.h"
#include "app/client/clientrequests.h"
#include "app/client/lxmodule.h"
#include "foundation/cardinallist.h"
#include "service/payloads/fontsummary.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace app {

class TLettrixSummaryGenerator;

// One reply. A receiver that accepts it keeps the summary objects (taken out of Summaries or
// referenced); the list itself is freed after the callback.
class TSummaryGeneratorReadyParams {
public:
    TSummaryGeneratorReadyParams(TLettrixSummaryGenerator* aGenerator, uint32_t aRequestId)
        : fGenerator(aGenerator), fRequestId(aRequestId) {}
    ~TSummaryGeneratorReadyParams() {
        if (fKeepData)
            for (auto& summary : fOwned)
                summary.release();
    }
    TSummaryGeneratorReadyParams(const TSummaryGeneratorReadyParams&) = delete;
    TSummaryGeneratorReadyParams& operator=(const TSummaryGeneratorReadyParams&) = delete;

    TLettrixSummaryGenerator* Generator() const { return fGenerator; }
    service::TFontSummaryList& Summaries() { return fSummaries; }
    uint32_t RequestId() const { return fRequestId; }

private:
    friend class TLettrixSummaryGenerator;
    TLettrixSummaryGenerator* fGenerator;
    service::TFontSummaryList fSummaries;
    std::vector<std::unique_ptr<service::TFontSummary>> fOwned;
    uint32_t fRequestId;
    bool fKeepData = false;
};

using TSummaryGeneratorReadyCallback = TReadyCallBack<TSummaryGeneratorReadyParams>;

class TLettrixSummaryGeneratorRequest : public TClientRequest<TSummaryGeneratorReadyParams> {
public:
    uint32_t& RequestId = ViewID;
    uint32_t StartTime = 0;
};
// The outstanding requests; owns them.
using TLettrixSummaryGeneratorRequestList = TClientRequestList<TLettrixSummaryGeneratorRequest>;

class TLettrixSummaryGenerator : public TLettrixClientModule {
public:
    TLettrixSummaryGenerator();
    ~TLettrixSummaryGenerator() override;
    const char* ClassName() const override { return "TLettrixSummaryGenerator"; }
    std::string LogTag() const override { return "Module.SummaryGenerator"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // The request id; an empty aFontIds asks nothing and gives -1 (no reply ever comes). Any
    // thread may ask. Without the interface it raises ELettrixExampleException.
    int32_t RequestSummaries(const foundation::TCardinalList& aFontIds, service::TSummaryBlocks aBlocks,
                             TSummaryGeneratorReadyCallback aCallBack);
    // aFontId 0 raises ELettrixExampleException.
    int32_t RequestSummary(uint32_t aFontId, service::TSummaryBlocks aBlocks, TSummaryGeneratorReadyCallback aCallBack);
    void AbortRequests(const TSummaryGeneratorReadyCallback& aCallback) { fRequests.AbortRequests(aCallback); }
    int PendingRequests() { return fRequests.PendingCount(); }

    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    clientlib::IGlyphraneSummaryGenerator* fGenerator = nullptr;
    TClientRequests<TLettrixSummaryGeneratorRequest, TSummaryGeneratorReadyParams, ELettrixExampleException,
                    TLettrixSummaryGeneratorRequestList>
        fRequests;
};

} // namespace app
