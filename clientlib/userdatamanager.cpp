#include "clientlib/userdatamanager.h"

namespace clientlib {

using service::MakeTag;

void UserDataManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneUserdataManagerNode>,
                                            kUserDataManagerGuid);
}

TGlyphraneUserdataManagerNode::TGlyphraneUserdataManagerNode(service::TVQKDXCommandRouter* aRouter)
    : TDataRequestNode(std::string("userdatamanager"), MakeTag("UDMG"), aRouter, MakeTag("LRDY"),
                       {"Errm... got a tag list while not requesting one ?! - Removed from queue ?",
                        "HandleListReady callback raised exception!"}) {}

void TGlyphraneUserdataManagerNode::Write(service::TVQKDXCommandSignature aTag, const uint8_t* aBuffer,
                                          int32_t aSize, const char* aLine) {
    LogString(aLine, {aSize});
    if (!ValidBlock(aBuffer, aSize)) return LogError("Refused a write of %d bytes", {aSize});
    try {
        SendPacket(aTag, NewPacket(aBuffer, size_t(aSize)));
    } catch (const std::exception& e) {
        LogError("Write failed: %s", {std::string(e.what())});
    }
}

void TGlyphraneUserdataManagerNode::NoteFonts(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("NOTE"), aBuffer, aSize, "Sending note for multiple fonts. Datasize %d");
}

void TGlyphraneUserdataManagerNode::RateFont(uint32_t aFontId, uint32_t aRating) {
    LogString("Sending rating for fontid %d \"%d\"", {aFontId, aRating});
    const uint32_t payload[2] = {aFontId, aRating};
    Write(MakeTag("RFNT"), reinterpret_cast<const uint8_t*>(payload), sizeof payload, "Rating payload %d");
}

void TGlyphraneUserdataManagerNode::RateFonts(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("RFTS"), aBuffer, aSize, "Sending rating for multiple fonts. Datasize %d");
}

void TGlyphraneUserdataManagerNode::RandomRatings() {
    Write(MakeTag("RRND"), nullptr, 0, "Sending random ratings %d");
}

void TGlyphraneUserdataManagerNode::TagFontsSetByName(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("TFST"), aBuffer, aSize, "Sending tags for one or multiple fonts. Datasize %d");
}

void TGlyphraneUserdataManagerNode::TagFontsAddByName(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("TFAD"), aBuffer, aSize, "Sending ADD tags for one or multiple fonts. Datasize %d");
}

void TGlyphraneUserdataManagerNode::TagFontsDelByName(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("TFRM"), aBuffer, aSize, "Sending REMOVE tags for one or multiple fonts. Datasize %d");
}

int32_t TGlyphraneUserdataManagerNode::RequestTagList(TTagListReadyCallback aCallback, void* aUserData) {
    LogString("IRequestList");
    return Request(MakeTag("TAGL"), aCallback, aUserData);
}

int32_t TGlyphraneUserdataManagerNode::RequestFullTagList(TTagListReadyCallback aCallback, void* aUserData) {
    LogString("IRequestList");
    return Request(MakeTag("FTGL"), aCallback, aUserData);
}

int32_t TGlyphraneUserdataManagerNode::TagDelete(TTagListReadyCallback aCallback, void* aUserData,
                                                 const uint8_t* aData, int32_t aSize) {
    return Request(MakeTag("TAGD"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneUserdataManagerNode::TagRename(TTagListReadyCallback aCallback, void* aUserData,
                                                 const uint8_t* aData, int32_t aSize) {
    return Request(MakeTag("TAGR"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneUserdataManagerNode::TagCleanUnused(TTagListReadyCallback aCallback, void* aUserData) {
    LogString("IRequestCleanUnused");
    return Request(MakeTag("CLUN"), aCallback, aUserData);
}

int32_t TGlyphraneUserdataManagerNode::TagAddNew(TTagListReadyCallback aCallback, void* aUserData,
                                                 const uint8_t* aData, int32_t aSize) {
    return Request(MakeTag("TAGN"), aCallback, aUserData, aData, aSize);
}

int32_t TGlyphraneUserdataManagerNode::TagMerge(TTagListReadyCallback aCallback, void* aUserData,
                                                const uint8_t* aData, int32_t aSize) {
    return Request(MakeTag("TAGM"), aCallback, aUserData, aData, aSize);
}

void TGlyphraneUserdataManagerNode::TagFontsSet(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("TIST"), aBuffer, aSize, "Sending SET tags by ID for one or multiple fonts. Datasize %d");
}

void TGlyphraneUserdataManagerNode::TagFontsAdd(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("TIAD"), aBuffer, aSize, "Sending ADD tags by ID for one or multiple fonts. Datasize %d");
}

void TGlyphraneUserdataManagerNode::TagFontsDel(const uint8_t* aBuffer, int32_t aSize) {
    Write(MakeTag("TIRM"), aBuffer, aSize, "Sending DEL tags by ID for one or multiple fonts. Datasize %d");
}

void TGlyphraneUserdataManagerNode::DataExport(const uint8_t* aBuffer, int32_t aSize) {
    Write(0x44414558, aBuffer, aSize, "Sending data export request. Datasize %d");
}

void TGlyphraneUserdataManagerNode::DataImport(const uint8_t* aBuffer, int32_t aSize) {
    Write(0x4441494D, aBuffer, aSize, "Sending data import request. Datasize %d");
}

} // namespace clientlib
