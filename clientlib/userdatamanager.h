// The user data manager node: notes, ratings and tags written as they are (no answer), and the tag
// list operations as requests answered with the tag list.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

// Two kinds of method differ by signature. The void ones have neither a result nor a callback, so
// the caller learns nothing from the call itself about how the write went. The others return an
// int32_t and hand the tag list to a TTagListReadyCallback, with aUserData for the caller's own
// context.
class TGlyphraneUserdataManagerNode : public TDataRequestNode<IGlyphraneUserDataManager> {
public:
    explicit TGlyphraneUserdataManagerNode(service::TVQKDXCommandRouter* aRouter);
    FOUNDATION_CLASS(TGlyphraneUserdataManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.UserdataManagerNode"); }

    // Buffers here and below come as a pointer with a signed 32-bit size, and there is no
    // terminator to rely on, so the two must describe the same bytes.
    void NoteFonts(const uint8_t* aBuffer, int32_t aSize) override;
    void RateFont(uint32_t aFontId, uint32_t aRating) override;
    void RateFonts(const uint8_t* aBuffer, int32_t aSize) override;
    void RandomRatings() override;
    void TagFontsSetByName(const uint8_t* aBuffer, int32_t aSize) override;
    void TagFontsAddByName(const uint8_t* aBuffer, int32_t aSize) override;
    void TagFontsDelByName(const uint8_t* aBuffer, int32_t aSize) override;
    int32_t RequestTagList(TTagListReadyCallback aCallback, void* aUserData) override;
    int32_t RequestFullTagList(TTagListReadyCallback aCallback, void* aUserData) override;
    int32_t TagDelete(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                      int32_t aSize) override;
    int32_t TagRename(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                      int32_t aSize) override;
    int32_t TagCleanUnused(TTagListReadyCallback aCallback, void* aUserData) override;
    int32_t TagAddNew(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                      int32_t aSize) override;
    int32_t TagMerge(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                     int32_t aSize) override;
    // These three have exactly the signatures of their ByName counterparts above. The compiler
    // can't notice a call to the wrong one, so check which payload the caller built before
    // changing between them.
    void TagFontsSet(const uint8_t* aBuffer, int32_t aSize) override;
    void TagFontsAdd(const uint8_t* aBuffer, int32_t aSize) override;
    void TagFontsDel(const uint8_t* aBuffer, int32_t aSize) override;
    void DataExport(const uint8_t* aBuffer, int32_t aSize) override;
    void DataImport(const uint8_t* aBuffer, int32_t aSize) override;

private:
    // The host's bytes as the whole payload; nothing comes back.
    void Write(service::TVQKDXCommandSignature aTag, const uint8_t* aBuffer, int32_t aSize,
               const char* aLine);
};

void UserDataManagerUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
