#include "app/client/ignoredfonts.h"

namespace app {

TLettrixIgnoredFonts::~TLettrixIgnoredFonts() {
    ReleaseIntf(fIgnoredFonts);
}

void TLettrixIgnoredFonts::Load(clientlib::IVQKDXClient* aClient) {
    ReleaseIntf(fIgnoredFonts);
    if (!Ask(aClient, clientlib::kIgnoredFontsGuid, fIgnoredFonts))
        throw EIgnoredFontsException(DependencyText(ClassName(), clientlib::kIgnoredFontsGuid));
}

void TLettrixIgnoredFonts::Unload() {
    ReleaseIntf(fIgnoredFonts);
}

int32_t TLettrixIgnoredFonts::RequestIgnoredList(const TIgnoredFontsReadyCallBack& aCallBack) {
    auto* intf = Checked(fIgnoredFonts);
    return Request(aCallBack, [intf](clientlib::TDataReadyCallback aReady, void* aSelf) {
        return intf->RequestList(aReady, aSelf);
    });
}

int32_t TLettrixIgnoredFonts::UnIgnoreFonts(const TIgnoredFontsReadyCallBack& aCallBack,
                                            const foundation::TCardinalList& aIds) {
    auto* intf = Checked(fIgnoredFonts);
    return Request(aCallBack, [&](clientlib::TDataReadyCallback aReady, void* aSelf) {
        const std::string data = aIds.Serialize();
        return intf->UnIgnoreItems(aReady, aSelf, reinterpret_cast<const uint8_t*>(data.data()),
                                   int32_t(data.size()));
    });
}

std::unique_ptr<TLettrixIgnoredFontsReadyParms>
TLettrixIgnoredFonts::BuildReply(uint32_t aRequestId, const uint8_t* aData, uint32_t aSize) {
    auto reply = std::make_unique<TLettrixIgnoredFontsReadyParms>(*this, int32_t(aRequestId));
    // An unreadable block leaves the list empty; the receiver still hears of the reply.
    reply->DataSet()->DeSerialize(aData, aSize);
    return reply;
}

void TLettrixIgnoredFonts::RaiseNotRequested() const {
    throw EIgnoredFontsException("Ignored fonts list ready that was not requested??");
}

void TLettrixIgnoredFonts::RaiseNotLoaded() const {
    throw EIgnoredFontsException("The ignored fonts interface is not loaded");
}

} // namespace app
