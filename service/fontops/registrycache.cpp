#include "service/fontops/registrycache.h"

#include "service/db/registry.h"

#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <algorithm>

namespace service {

using foundation::TShellFolders;

const char* const kFontsRegKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char* const kType1RegKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Type 1 Installer\\Type 1 Fonts";

namespace {

std::mutex gUserLock;
std::string gCurrentUserSID;

std::string Root(const std::string& aKey) {
    return "\\" + aKey;
}

} // namespace

std::string CurrentUserSID() {
    std::lock_guard<std::mutex> guard(gUserLock);
    return gCurrentUserSID;
}

void SetCurrentUserSID(const std::string& aSID) {
    std::lock_guard<std::mutex> guard(gUserLock);
    gCurrentUserSID = aSID;
}

bool SplitType1Paths(const std::string& aText, std::string& aFirst, std::string& aSecond) {
    size_t bar = aText.find('|');
    if (bar == std::string::npos) {
        aFirst = aText;
        aSecond.clear();
        return false;
    }
    aFirst = aText.substr(0, bar);
    aSecond = aText.substr(bar + 1);
    return true;
}

bool BuildType1RegistryEntry(const std::string& aText, std::vector<std::string>& aList) {
    std::string pfm, pfb;
    if (!SplitType1Paths(aText, pfm, pfb)) return false;
    aList = {"T", TShellFolders::ExcludeFontsFolder(pfm), TShellFolders::ExcludeFontsFolder(pfb)};
    return true;
}

bool ParseType1RegistryEntry(const std::vector<std::string>& aLines, std::string& aText, bool aBothFiles) {
    std::vector<std::string> paths;
    if (aLines.size() == 2)
        paths = aLines;
    else if (aLines.size() == 3 && foundation::UpperCase(aLines[0]) == "T")
        paths = {aLines[1], aLines[2]};
    else
        return false;
    std::string pfm = TShellFolders::IncludeFontsFolder(paths[0]);
    aText = aBothFiles ? pfm + "|" + TShellFolders::IncludeFontsFolder(paths[1]) : pfm;
    return true;
}

// ---- TFontList ----

void TFontList::AddFont(const std::string& aSubKey, const std::string& aDataValueName,
                        const std::string& aDataValueString) {
    TEntry entry;
    entry.Data = foundation::Trim(aDataValueString);
    entry.Upper = foundation::AnsiUpperCase(entry.Data);
    entry.Object = std::make_unique<TKeyObject>(TKeyObject{aSubKey, aDataValueName});
    auto at = std::upper_bound(fEntries.begin(), fEntries.end(), entry.Upper,
                               [](const std::string& aUpper, const TEntry& e) { return aUpper < e.Upper; });
    fEntries.insert(at, std::move(entry));
}

void TFontList::GetKeys(const std::string& aValue, TKeyObjects& aKeys) const {
    aKeys.clear();
    std::string upper = foundation::AnsiUpperCase(foundation::Trim(aValue));
    auto range = std::equal_range(fEntries.begin(), fEntries.end(), upper, [](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string>)
            return a < b.Upper;
        else
            return a.Upper < b;
    });
    for (auto it = range.first; it != range.second; ++it)
        aKeys.push_back(it->Object.get());
}

int TFontList::IndexOfKey(const std::string& aKey) const {
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (foundation::AnsiUpperCase(fEntries[i].Object->fKey) == foundation::AnsiUpperCase(aKey))
            return int(i);
    return -1;
}

void TFontList::RemoveFont(const std::string& aDataValueString) {
    std::string upper = foundation::AnsiUpperCase(foundation::Trim(aDataValueString));
    fEntries.erase(
        std::remove_if(fEntries.begin(), fEntries.end(), [&](const TEntry& e) { return e.Upper == upper; }),
        fEntries.end());
}

// ---- TFontRegistryCache ----

TFontRegistryCache::TFontRegistryCache()
    : fRegTTF(std::make_unique<platform::TRegistry>(platform::TRegHive::LocalMachine)),
      fRegTTFUser(std::make_unique<platform::TRegistry>(platform::TRegHive::CurrentUser)),
      fRegType1(std::make_unique<platform::TRegistry>(platform::TRegHive::LocalMachine)) {}

TFontRegistryCache::~TFontRegistryCache() = default;

void TFontRegistryCache::Clear() {
    fListTTF.Clear();
    fListTTFUser.Clear();
    fListType1.Clear();
}

void TFontRegistryCache::ReadTTFKey(TFontList& aList, platform::TRegistry& aReg, const std::string& aKey,
                                    const std::string& aSubKey) {
    aReg.CloseKey();
    if (!aReg.OpenKey(Root(aKey), false)) return;
    std::vector<std::string> names;
    aReg.GetValueNames(names);
    for (const std::string& name : names) {
        std::optional<std::string> value = aReg.ReadString(name);
        if (!value) {
            LogWarning("Cannot read registry value " + name);
            continue;
        }
        std::string data = *value;
        if (!foundation::Trim(data).empty()) data = TShellFolders::IncludeFontsFolder(data);
        aList.AddFont(aSubKey, name, data);
    }
    std::vector<std::string> subKeys;
    aReg.OpenKey(Root(aKey), false);
    aReg.GetKeyNames(subKeys);
    for (const std::string& sub : subKeys)
        ReadTTFKey(aList, aReg, aKey + "\\" + sub, aSubKey + "\\" + sub);
}

void TFontRegistryCache::Update() {
    fListTTF.Clear();
    ReadTTFKey(fListTTF, *fRegTTF, kFontsRegKey, "");

    fListTTFUser.Clear();
    fUsedDirtyUserSID2 = CurrentUserSID();
    // The registry layer reaches the per-user hive of this process's account only.
    if (!fUsedDirtyUserSID2.empty() && fUsedDirtyUserSID2 == platform::CurrentUserName())
        ReadTTFKey(fListTTFUser, *fRegTTFUser, kFontsRegKey, "");

    fListType1.Clear();
    fRegType1->CloseKey();
    if (fRegType1->OpenKey(Root(kType1RegKey), true)) {
        std::vector<std::string> names;
        fRegType1->GetValueNames(names);
        for (const std::string& name : names) {
            try {
                std::vector<std::string> lines;
                ReadMultiString(*fRegType1, name, &lines);
                std::string text;
                if (ParseType1RegistryEntry(lines, text, true))
                    fListType1.AddFont("", name, text);
                else
                    LogWarning("Registry integrity issue: Type1 value is not in proper format (" + name +
                               ")");
            } catch (const std::exception& e) {
                LogWarning(std::string("Cannot read Type 1 value: ") + e.what());
            }
        }
    }
}

void TFontRegistryCache::MakeUnique(const TFontList& aList, std::string& aValue) {
    if (aList.IndexOfKey(aValue) < 0) return;
    for (int n = 1;; ++n) {
        std::string candidate = aValue + "(" + std::to_string(n) + ")";
        if (aList.IndexOfKey(candidate) < 0) {
            aValue = candidate;
            return;
        }
    }
}

bool TFontRegistryCache::AddTTF(const std::string& aName, const std::string& aValue) {
    fRegTTF->CloseKey();
    // A fresh machine has no Fonts key yet; the first install makes it.
    if (!fRegTTF->OpenKey(Root(kFontsRegKey), true) || !fRegTTF->WriteString(aName, aValue)) return false;
    fListTTF.AddFont("", aName, aValue);
    return true;
}

bool TFontRegistryCache::AddType1(const std::string& aName, const std::string& aValue) {
    std::vector<std::string> lines;
    if (!BuildType1RegistryEntry(aValue, lines)) return false;
    if (!fRegType1->HasCurrentKey() && !fRegType1->OpenKey(Root(kType1RegKey), true)) return false;
    try {
        WriteMultiString(*fRegType1, aName, &lines);
    } catch (const std::exception&) {
        return false;
    }
    fListType1.AddFont("", aName, aValue);
    return true;
}

bool TFontRegistryCache::DeleteTTF(const TKeyObject* aKeyObject) {
    TKeyObject key = *aKeyObject;
    fListTTF.RemoveFont(key.fKey);
    fRegTTF->CloseKey();
    if (!fRegTTF->OpenKey(Root(std::string(kFontsRegKey) + key.fSubKey), false)) return false;
    return fRegTTF->DeleteValue(key.fKey);
}

bool TFontRegistryCache::DeleteTTFByName(const std::string& aDataValueName) {
    fListTTF.RemoveFont(aDataValueName);
    fRegTTF->CloseKey();
    if (!fRegTTF->OpenKey(Root(kFontsRegKey), false)) return false;
    return fRegTTF->DeleteValue(aDataValueName);
}

bool TFontRegistryCache::OpenUserKey(const std::string& aSubKey) {
    fRegTTFUser->CloseKey();
    if (fUsedDirtyUserSID2.empty() || fUsedDirtyUserSID2 != platform::CurrentUserName()) return false;
    return fRegTTFUser->OpenKey(Root(std::string(kFontsRegKey) + aSubKey), false);
}

bool TFontRegistryCache::DeleteTTFUser(const TKeyObject* aKeyObject) {
    TKeyObject key = *aKeyObject;
    fListTTFUser.RemoveFont(key.fKey);
    return OpenUserKey(key.fSubKey) && fRegTTFUser->DeleteValue(key.fKey);
}

bool TFontRegistryCache::DeleteTTFUserByName(const std::string& aDataValueName) {
    fListTTFUser.RemoveFont(aDataValueName);
    return OpenUserKey("") && fRegTTFUser->DeleteValue(aDataValueName);
}

bool TFontRegistryCache::DeleteType1(const std::string& aValue) {
    fListType1.RemoveFont(aValue);
    if (!fRegType1->HasCurrentKey() && !fRegType1->OpenKey(Root(kType1RegKey), true)) return false;
    return fRegType1->DeleteValue(aValue);
}

} // namespace service
