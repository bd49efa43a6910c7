// The font registry cache: in-memory copies of the machine's TrueType values, the session user's
// TrueType values and the machine's Type 1 values, indexed by file, with the writes and deletions
// that keep registry and copy in step.
#pragma once

#include "foundation/exceptions.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class TRegistry;
}

namespace service {

extern const char* const kFontsRegKey;
extern const char* const kType1RegKey;

// The user whose per-user font values the operator reads and removes: the account of the active
// session client as the pipe's credentials name it. Empty when there is none.
std::string CurrentUserSID();
void SetCurrentUserSID(const std::string& aSID);

// Type 1 registry values: "T", PFM, PFB (paths in the Fonts folder reduced to file names).
bool SplitType1Paths(const std::string& aText, std::string& aFirst, std::string& aSecond);
bool BuildType1RegistryEntry(const std::string& aText, std::vector<std::string>& aList);
bool ParseType1RegistryEntry(const std::vector<std::string>& aLines, std::string& aText, bool aBothFiles);

// Where a value lives: the path below the set's key ("" or "\sub\...") and the value name.
struct TKeyObject {
    std::string fSubKey;
    std::string fKey;
};

using TKeyObjects = std::vector<TKeyObject*>; // never owning

// Value data (trimmed) with its key object, sorted by data without regard to case.
class TFontList {
public:
    void AddFont(const std::string& aSubKey, const std::string& aDataValueName,
                 const std::string& aDataValueString);
    void GetKeys(const std::string& aValue, TKeyObjects& aKeys) const;
    // The first entry whose value name equals aKey without regard to case, or -1.
    int IndexOfKey(const std::string& aKey) const;
    // Deletes every entry whose data equals aDataValueString without regard to case.
    void RemoveFont(const std::string& aDataValueString);
    void Clear() { fEntries.clear(); }
    int Count() const { return int(fEntries.size()); }
    const std::string& Data(int aIndex) const { return fEntries[size_t(aIndex)].Data; }
    TKeyObject* Object(int aIndex) const { return fEntries[size_t(aIndex)].Object.get(); }

private:
    struct TEntry {
        std::string Upper;
        std::string Data;
        std::unique_ptr<TKeyObject> Object;
    };
    std::vector<TEntry> fEntries;
};

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EFontRegistryCacheException, Exception);

class TFontRegistryCache : public foundation::TObjectEx {
public:
    TFontRegistryCache();
    ~TFontRegistryCache() override;
    FOUNDATION_CLASS(TFontRegistryCache);

    void Update();
    void Clear();

    void GetKeysTTF(const std::string& aValue, TKeyObjects& aKeys) const { fListTTF.GetKeys(aValue, aKeys); }
    void GetKeysTTFUser(const std::string& aValue, TKeyObjects& aKeys) const {
        fListTTFUser.GetKeys(aValue, aKeys);
    }
    void GetKeysType1(const std::string& aValue, TKeyObjects& aKeys) const {
        fListType1.GetKeys(aValue, aKeys);
    }
    void GetUniqueTTFKeyName(std::string& aValue) const { MakeUnique(fListTTF, aValue); }
    void GetUniqueType1KeyName(std::string& aValue) const { MakeUnique(fListType1, aValue); }

    // Writes and deletions answer whether the registry took them; a value enters the list only
    // after it was written. Virtual so that tests can make the registry refuse.
    virtual bool AddTTF(const std::string& aName, const std::string& aValue);
    virtual bool AddType1(const std::string& aName, const std::string& aValue);
    virtual bool DeleteTTF(const TKeyObject* aKeyObject);
    virtual bool DeleteTTFByName(const std::string& aDataValueName);
    virtual bool DeleteTTFUser(const TKeyObject* aKeyObject);
    virtual bool DeleteTTFUserByName(const std::string& aDataValueName);
    virtual bool DeleteType1(const std::string& aValue);

    const TFontList& ListTTF() const { return fListTTF; }
    const TFontList& ListTTFUser() const { return fListTTFUser; }
    const TFontList& ListType1() const { return fListType1; }
    const std::string& UsedUserSID() const { return fUsedDirtyUserSID2; }

private:
    static void MakeUnique(const TFontList& aList, std::string& aValue);
    void ReadTTFKey(TFontList& aList, platform::TRegistry& aReg, const std::string& aKey,
                    const std::string& aSubKey);
    bool OpenUserKey(const std::string& aSubKey);

    std::unique_ptr<platform::TRegistry> fRegTTF;
    std::unique_ptr<platform::TRegistry> fRegTTFUser;
    std::unique_ptr<platform::TRegistry> fRegType1;
    TFontList fListTTF, fListTTFUser, fListType1;
    std::string fUsedDirtyUserSID2;
};

} // namespace service
