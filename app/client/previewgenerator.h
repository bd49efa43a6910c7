// The desktop program's client of the service's preview generator: the data of one font (its
// file's bytes, or for a PostScript font a loadable path) by collection id, handed to the caller
// on the main thread. The font cache is its one caller.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/lxmodule.h"
#include "service/payloads/fontpreview.h"

#include <cstdint>
#include <memory>

namespace app {

class TLettrixPreviewGenerator;

// One reply. A receiver that sets aAccepted owns every preview of Previews from then on; the
// list itself is freed with the reply.
class TLettrixPreviewGeneratorReadyParms {
public:
    TLettrixPreviewGeneratorReadyParms(TLettrixPreviewGenerator* aGenerator, int32_t aPreviewId)
        : fGenerator(aGenerator), fRequestId(aPreviewId) {}
    ~TLettrixPreviewGeneratorReadyParms();
    TLettrixPreviewGeneratorReadyParms(const TLettrixPreviewGeneratorReadyParms&) = delete;
    TLettrixPreviewGeneratorReadyParms& operator=(const TLettrixPreviewGeneratorReadyParms&) = delete;

    TLettrixPreviewGenerator* Generator() const { return fGenerator; }
    service::TFontPreviewList& Previews() { return fPreviews; }
    int32_t RequestId() const { return fRequestId; }

private:
    friend class TLettrixPreviewGenerator;
    TLettrixPreviewGenerator* fGenerator;
    service::TFontPreviewList fPreviews;
    int32_t fRequestId;
    bool fKeepData = false;
};

using TLettrixPreviewGeneratorReadyCallback = TReadyCallBack<TLettrixPreviewGeneratorReadyParms>;

class TLettrixPreviewGeneratorRequest : public TClientRequest<TLettrixPreviewGeneratorReadyParms> {
public:
    int32_t RequestId() const { return int32_t(ViewID); }
    double StartTime = 0;
};
// The outstanding requests; owns them.
using TLettrixPreviewGeneratorRequestList = TClientRequestList<TLettrixPreviewGeneratorRequest>;

class TLettrixPreviewGenerator : public TLettrixClientModule {
public:
    TLettrixPreviewGenerator() : fRequests("TPreviewGenerator.fSyncLock") {}
    ~TLettrixPreviewGenerator() override { ReleaseIntf(fGenerator); }
    const char* ClassName() const override { return "TLettrixPreviewGenerator"; }
    std::string LogTag() const override { return "Modules.PreviewGenerator"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // aIsPost asks for a loadable path (sent as the id's two's complement). A collection id of 0
    // raises before anything is sent.
    int32_t RequestPreview(int32_t aCollectionId, bool aIsPost,
                           TLettrixPreviewGeneratorReadyCallback aCallBack);
    int32_t RequestPreview(int32_t aCollectionId, TLettrixPreviewGeneratorReadyCallback aCallBack);
    // Forgets the receiver (object and method) in every pending request.
    void AbortRequests(const TLettrixPreviewGeneratorReadyCallback& aCallback) {
        fRequests.AbortRequests(aCallback);
    }
    int PendingRequests() { return fRequests.PendingCount(); }

    // The library's ready routine (library threads).
    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    int32_t Send(uint32_t aValue, TLettrixPreviewGeneratorReadyCallback aCallBack);

    clientlib::IGlyphranePreviewGenerator* fGenerator = nullptr;
    TClientRequests<TLettrixPreviewGeneratorRequest, TLettrixPreviewGeneratorReadyParms,
                    ELettrixClientModuleException, TLettrixPreviewGeneratorRequestList>
        fRequests;
};

} // namespace app
