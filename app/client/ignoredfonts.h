// The program's client of the service's list of ignored fonts: the ignored fonts dialog asks it for
// the list and to take fonts back; every reply carries the current list.
#pragma once

#include "app/client/modulerequests.h"
#include "foundation/cardinallist.h"

namespace app {

FOUNDATION_EXCEPTION(EIgnoredFontsException, ELettrixClientModuleException);

class TLettrixIgnoredFonts;

class TLettrixIgnoredFontsReadyParms : public TDataSetReply {
public:
    TLettrixIgnoredFontsReadyParms(TLettrixIgnoredFonts& aIgnoredFonts, int32_t aRequestId)
        : TDataSetReply(aRequestId), fIgnoredFonts(aIgnoredFonts) {}
    TLettrixIgnoredFonts& IgnoredFonts() const { return fIgnoredFonts; }

private:
    TLettrixIgnoredFonts& fIgnoredFonts;
};

class TLettrixIgnoredFonts : public TDataRequestModule<TLettrixIgnoredFontsReadyParms> {
public:
    using TIgnoredFontsReadyCallBack = TReadyCallBack;
    ~TLettrixIgnoredFonts() override;
    const char* ClassName() const override { return "TLettrixIgnoredFonts"; }
    std::string LogTag() const override { return "IgnoredFonts"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Unload() override;

    int32_t RequestIgnoredList(const TIgnoredFontsReadyCallBack& aCallBack);
    // Sent whatever the list holds, also when it is empty.
    int32_t UnIgnoreFonts(const TIgnoredFontsReadyCallBack& aCallBack, const foundation::TCardinalList& aIds);

protected:
    std::unique_ptr<TLettrixIgnoredFontsReadyParms> BuildReply(uint32_t aRequestId, const uint8_t* aData,
                                                               uint32_t aSize) override;
    [[noreturn]] void RaiseNotRequested() const override;
    [[noreturn]] void RaiseNotLoaded() const override;
    std::string DeliveryName() const override { return "TLettrixIgnoredFonts.RequestReady"; }

private:
    clientlib::IGlyphraneIgnoredFonts* fIgnoredFonts = nullptr;
};

} // namespace app
