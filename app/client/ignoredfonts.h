// The program's client of the service's list of ignored fonts: the ignored fonts dialog asks it for
// the list and to take fonts back; every reply carries the current list.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/datasetreply.h"
#include "app/client/lxmodule.h"
#include "foundation/cardinallist.h"

namespace app {

FOUNDATION_EXCEPTION(EIgnoredFontsException, ELettrixClientModuleException);

class TLettrixIgnoredFonts;

// One reply: the ignored fonts, one row each.
using TLettrixIgnoredFontsReadyParms = TDataSetReadyParms<TLettrixIgnoredFonts>;

using TIgnoredFontsReadyCallBack = TReadyCallBack<TLettrixIgnoredFontsReadyParms>;
using TIgnoredFontsRequest = TClientRequest<TLettrixIgnoredFontsReadyParms>;
// The outstanding requests; owns them.
using TIgnoredFontsRequestList = TClientRequestList<TIgnoredFontsRequest>;

class TLettrixIgnoredFonts : public TLettrixClientModule {
public:
    TLettrixIgnoredFonts();
    ~TLettrixIgnoredFonts() override;
    const char* ClassName() const override { return "TLettrixIgnoredFonts"; }
    std::string LogTag() const override { return "IgnoredFonts"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Unload() override;

    // Each returns the request id; without the interface they raise.
    int32_t RequestIgnoredList(TIgnoredFontsReadyCallBack aCallback);
    // Sent whatever the list holds, also when it is empty.
    int32_t UnIgnoreFonts(TIgnoredFontsReadyCallBack aCallback, const foundation::TCardinalList& aIds);
    void AbortRequests(const TIgnoredFontsReadyCallBack& aCallback);
    int PendingRequests() { return fRequests.PendingCount(); }

    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    int32_t MakeRequest(TIgnoredFontsReadyCallBack aCallback,
                        const std::function<int32_t(clientlib::IGlyphraneIgnoredFonts&)>& aCall);

    clientlib::IGlyphraneIgnoredFonts* fIgnoredFonts = nullptr;
    TClientRequests<TIgnoredFontsRequest, TLettrixIgnoredFontsReadyParms, EIgnoredFontsException,
                    TIgnoredFontsRequestList>
        fRequests;
};

} // namespace app
