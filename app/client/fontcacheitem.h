// One font of the font cache: what the caller asked for, the data the service sent, and the
// private font resource it became.
#pragma once

#include "app/fontlist/fontcachetypes.h"
#include "foundation/exceptions.h"
#include "service/payloads/fontinformation.h"
#include "service/payloads/fontpreview.h"

#include <atomic>
#include <memory>
#include <string>

namespace app {

// Adds and removes fonts private to this process. The program's own loads go through Qt's font
// database; tests put a loader of their own in its place to make loads fail.
class IPrivateFontLoader {
public:
    virtual ~IPrivateFontLoader() = default;
    // A handle of 0 or more, -1 on failure.
    virtual int AddFontMemResource(const std::string& aBytes) = 0;
    virtual void RemoveFontMemResource(int aHandle) = 0;
    // Fonts that are files (PostScript); a result below 1 is a failure.
    virtual int AddFontResource(const std::string& aPath) = 0;
    virtual void RemoveFontResource(const std::string& aPath) = 0;
};
// The loader in use; the Qt one unless a test chose another. Returns the previous one.
IPrivateFontLoader& PrivateFontLoader();
IPrivateFontLoader* SetPrivateFontLoader(IPrivateFontLoader* aLoader);

class TFontCacheItem : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFontCacheItem);
    ~TFontCacheItem() override;

    TFontCacheQueryInfo GetQueryStatus(uint32_t aMaxSpeed) const;
    // Adds the font to the process; the result is whether it is added. May raise on damaged data.
    bool Load();
    // Takes the font out of the process; the item stays.
    void Unload();
    void Ref() { ++fLockCount; }
    // Never below 0: a reference given back twice must not protect the item from eviction.
    void Unref() {
        if (fLockCount > 0) --fLockCount;
    }
    // Frees the font data.
    void Clear() { Preview.reset(); }
    int32_t LockCount() const { return fLockCount; }

    uint32_t CollectionId = 0;
    std::string FullFontNameOrg;
    std::string FullFontNameLoad;
    service::TFontType FontType = service::ftUnknown;
    int32_t fLockCount = 0;
    int ResHandle = -1;
    std::string ResPath;
    uint32_t Memory = 0;
    TFontCacheItemStatus Status = fcisRequested;
    int32_t Touched = 0;
    uint32_t RenderSpeed = 0;
    std::unique_ptr<service::TFontPreview> Preview;
    int32_t PreviewId = 0;
    bool fLoaded = false;

    // The process-wide counter of unique load names (first value 1).
    static uint32_t NextUniqueNameCounter();

private:
    static std::atomic<uint32_t> fUniqueNames;
};

} // namespace app
