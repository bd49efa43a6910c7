// The payload of a user-data change: one change of one font, and the list that a broadcast carries.
// The desktop program reads the same list back.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace service {

enum TChangeNotificationField : uint8_t {
    nfUnknown = 0,
    nfAvailable = 1,
    nfInstalled = 2,
    nfLoaded = 3,
    nfInstalledLoaded = 4,
    nfFoundry = 5,
    nfRating = 6,
    nfGrouped = 7,
    nfTags = 8,
    nfComment = 9,
    nfResources = 10,
};

// Every setter also sets the kind: one notification carries exactly one kind of change.
class TChangeNotification {
public:
    explicit TChangeNotification(int32_t aFontId) : fFontId(aFontId) {}

    int32_t FontId() const { return fFontId; }
    TChangeNotificationField Field() const { return fField; }

    bool Available() const { return fBool1; }
    void SetAvailable(bool aValue) { Set(nfAvailable, aValue); }
    bool Installed() const { return fBool1; }
    void SetInstalled(bool aValue) { Set(nfInstalled, aValue); }
    bool Loaded() const { return fField == nfInstalledLoaded ? fBool2 : fBool1; }
    void SetLoaded(bool aValue) { Set(nfLoaded, aValue); }
    void SetInstalledLoaded(bool aInstalled, bool aLoaded);
    int32_t FoundryId() const { return fInt1; }
    const std::string& Foundry() const { return fString1; }
    void SetFoundry(int32_t aFoundryId, const std::string& aName);
    int32_t Rating() const { return fInt1; }
    void SetRating(int32_t aRating);
    bool Grouped() const { return fBool1; }
    // Always records true, whatever the value given.
    void SetGrouped(bool aValue);
    // The font's tag ids joined by ", ".
    const std::string& Tags() const { return fString1; }
    void SetTags(const std::string& aTags);
    const std::string& Comment() const { return fString1; }
    void SetComment(const std::string& aComment);
    void SetResources();

private:
    void Set(TChangeNotificationField aField, bool aValue) {
        fField = aField;
        fBool1 = aValue;
    }

    int32_t fFontId;
    TChangeNotificationField fField = nfUnknown;
    bool fBool1 = false;
    bool fBool2 = false;
    int32_t fInt1 = 0;
    std::string fString1;
};

using foundation::Exception;
FOUNDATION_EXCEPTION(EChangeNotificationException, Exception);

class TChangeNotificationList {
public:
    TChangeNotification& Add(int32_t aFontId);
    size_t Count() const { return fItems.size(); }
    TChangeNotification& operator[](size_t aIndex) const { return *fItems[aIndex]; }
    void Clear() { fItems.clear(); }

    std::string Serialize() const;
    // Appends the items read; raises the reader's errors on malformed data (nothing is appended
    // then). The count is checked against the bytes before anything is allocated.
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }

private:
    std::vector<std::unique_ptr<TChangeNotification>> fItems;
};

} // namespace service
