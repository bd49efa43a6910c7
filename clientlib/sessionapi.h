// The session side of the library as a host sees it: the font status monitor, the font operator
// with its operation sessions, and the UNC locator. Included by glyphraneapi.h.
#pragma once

#include <cstdint>

namespace clientlib {

inline constexpr TGUID kFontStatusMonitorGuid = FeatureGuid("FONTSTATMONITOR");
inline constexpr TGUID kFontOperatorGuid = FeatureGuid("FONTOPERATOR");
inline constexpr TGUID kUNCLocatorGuid = FeatureGuid("UNCLOCATOR");

// ---- Font status monitor ----
class IGlyphraneFontStatusMonitor : public IInterface {
public:
    // Tells the service that this client passes the session's font changes on.
    virtual void SupportWMFontChange() = 0;
    // The host received the session's font-change broadcast.
    virtual void WMFontChangeReceived() = 0;

protected:
    ~IGlyphraneFontStatusMonitor() = default;
};

// ---- Font operator ----
// The service's progress rows of a running operation (a serialised result set).
using TFontOperatorOnFeedback = void (*)(void* aUserData, const uint8_t* aData, uint32_t aDataSize);
using TFontOperatorReadyCallback = void (*)(void* aUserData, uint32_t aRequestId, uint32_t aResult);

// One operation being put together. Its items are of one kind, except font ids followed by one or
// two group ids (AddGroupFontId: the fonts' group, or source and target); any other mix is refused
// (-1, or ignored for names), so that the kind sent always describes the items.
class IGlyphraneFontOperatorRequest : public IInterface {
public:
    virtual void BeginOperation(uint32_t aOperation) = 0;
    // The request id, or -1 when the session holds no item.
    virtual int32_t EndOperation(TFontOperatorReadyCallback aCallback, void* aUserData) = 0;
    virtual void AbortOperation() = 0;
    virtual int32_t AddFontId(uint32_t aId) = 0;
    virtual void AddFontName(const char16_t* aName) = 0;
    virtual int32_t AddGroupId(uint32_t aId) = 0;
    virtual int32_t AddRegIssueId(uint32_t aId) = 0;
    virtual int32_t AddResErrId(uint32_t aId) = 0;
    virtual int32_t AddCollectionId(uint32_t aId) = 0;
    virtual int32_t AddGroupFontId(uint32_t aId) = 0;

protected:
    ~IGlyphraneFontOperatorRequest() = default;
};

class IGlyphraneFontOperator : public IInterface {
public:
    virtual bool NewRequest(IGlyphraneFontOperatorRequest** aRequest) = 0;
    virtual void SetOnFeedback(TFontOperatorOnFeedback aCallback, void* aUserData) = 0;

protected:
    ~IGlyphraneFontOperator() = default;
};

// ---- UNC locator: no methods; a host holds it to keep the locator alive ----
class IGlyphraneUNCLocator : public IInterface {
protected:
    ~IGlyphraneUNCLocator() = default;
};

} // namespace clientlib
