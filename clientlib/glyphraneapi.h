// What a host of libvqglyphrane sees: the application record, the GUIDs, the library's interfaces
// and the host's callback interface, the feature interfaces and their callback routines. Hosts bind
// the seven exports by name and include only this header. Texts are zero-terminated UTF-16; data
// the library hands to a callback is valid only during the call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clientlib {

#pragma pack(push, 1)
struct TGUID {
    uint32_t D1;
    uint16_t D2, D3;
    uint8_t D4[8];
    bool operator==(const TGUID&) const = default;
};

struct TVQKDXAppVersion {
    uint16_t Major, Minor, Release, Build;
};

// The record a host identifies itself with (exactly 167 bytes).
struct TVQKDXAppInfo {
    uint32_t Size; // must be 167
    uint8_t Valid;
    char16_t Id[4];
    TVQKDXAppVersion Version;
    char16_t Name[65];
    TGUID AppGUID;
};
#pragma pack(pop)
static_assert(sizeof(TGUID) == 16);
static_assert(sizeof(TVQKDXAppInfo) == 167);
static_assert(offsetof(TVQKDXAppInfo, Version) == 13 && offsetof(TVQKDXAppInfo, AppGUID) == 151);
using PVQKDXAppInfo = TVQKDXAppInfo*;
constexpr uint32_t kAppInfoSize = 167;

// A feature GUID: its 16 bytes, read in the order of the text form, are the feature's name in
// ASCII padded with zero bytes.
constexpr TGUID FeatureGuid(const char* aName) {
    uint8_t b[16] = {};
    for (int i = 0; i < 16 && aName[i]; ++i)
        b[i] = uint8_t(aName[i]);
    return TGUID{uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3],
                 uint16_t(b[4] << 8 | b[5]),
                 uint16_t(b[6] << 8 | b[7]),
                 {b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]}};
}

inline constexpr TGUID kViewGeneratorGuid = FeatureGuid("VIEWGENERATOR");
inline constexpr TGUID kSettingsGuid = FeatureGuid("SETTINGS");
inline constexpr TGUID kPreviewGeneratorGuid = FeatureGuid("PREVIEWGENERATOR");
inline constexpr TGUID kSummaryGeneratorGuid = FeatureGuid("SUMMARYGENERATOR");
inline constexpr TGUID kCycleManagerGuid = FeatureGuid("CYCLEMANAGER");
inline constexpr TGUID kPluginManagerGuid = FeatureGuid("PLUGINMANAGER");
inline constexpr TGUID kGroupManagerGuid = FeatureGuid("GROUPMANAGER");
inline constexpr TGUID kUserDataManagerGuid = FeatureGuid("USERDATAMANAGER");
inline constexpr TGUID kLibraryManagerGuid = FeatureGuid("LIBRARYMANAGER");
inline constexpr TGUID kRegistryFixerGuid = FeatureGuid("REGISTRYFIXER");
inline constexpr TGUID kIgnoredFontsGuid = FeatureGuid("IGNOREDFONTS");
inline constexpr TGUID kChangeNotifierGuid = FeatureGuid("CHANGENOTIFIER");

// QueryInterface's answer: the library's interfaces are reached through GetInterface only.
constexpr int32_t kNoInterface = int32_t(0x80004002);

// The base of every interface: query-interface, add-reference, release, in that slot order.
class IInterface {
public:
    virtual int32_t QueryInterface(const TGUID& aIID, void** aObj) = 0;
    virtual int32_t _AddRef() = 0;
    virtual int32_t _Release() = 0;

protected:
    ~IInterface() = default;
};

using TThunkMethod = void (*)(uintptr_t aUserData);
// A host's callback and the value it is called with.
struct TThunkRec {
    TThunkMethod Method = nullptr;
    uintptr_t UserData = 0;
};

// Connect results.
enum : int32_t {
    kConnectOk = 0,
    kConnectNotInstalled = 256,
    kConnectNotRunning = 257,
    kConnectPipeNotOpen = 258,
    kConnectFailure = 0x7FFFFFFF,
};

// GetClientInterface results.
enum : int32_t { kClientCreated = 0, kClientExists = 1, kClientBadArgument = 2, kClientFailure = 4 };

class IVQKDXClient : public IInterface {
public:
    virtual bool GetInterface(TGUID aGUID, IInterface** aIntf) = 0;
    virtual bool SupportsInterface(TGUID aGUID) = 0;
    virtual int32_t Connect() = 0;
    virtual int32_t Disconnect(TThunkMethod aCallback, uintptr_t aUserData) = 0;
    virtual void ForceCrash() = 0;

protected:
    ~IVQKDXClient() = default;
};

// Implemented by the host; the library calls it on its own threads and ignores any result.
class IGlyphraneClient : public IInterface {
public:
    virtual void IOnConnectFailed(uint32_t aErrorCode) = 0;
    virtual void IOnConnected() = 0;
    virtual void IOnReadyToRock() = 0;
    virtual void IOnDisconnected() = 0;
    virtual void IOnServiceStarting() = 0;
    virtual void IOnServiceStopping() = 0;
    virtual void IOnReceiveError(uint32_t aErrorCode, const char16_t* aMsg, uint32_t aMsgLen) = 0;

protected:
    ~IGlyphraneClient() = default;
};

// ---- View generator ----
using TViewGeneratorReadyCallback = void (*)(void* aUserData, uint32_t aViewID, const uint8_t* aSet1,
                                             const uint8_t* aSet2, const uint8_t* aSet3, uint32_t aSet1Size,
                                             uint32_t aSet2Size, uint32_t aSet3Size);

// A reader of view replies in parts as their parts come, in their order, on the library's threads
// (one part of a request at a time). aEvent vpeRows: part aFrom's two grids (the first part's with
// their heads, a later part's only rows, aRows of them); vpeDrop: what was read of the request's
// reply is void (a run started over, an abandoned or a whole reply); vpeWhole: the reply of request
// aFrom (aRequestId itself, or the newer equal request that answers it) was read whole, and its
// delivery, without grids, follows at once on this thread.
enum TViewPartEvent : uint32_t { vpeRows = 0, vpeDrop = 1, vpeWhole = 2 };
using TViewPartReader = void (*)(void* aUserData, uint32_t aRequestId, TViewPartEvent aEvent, uint32_t aFrom,
                                 const uint8_t* aStatic, uint32_t aStaticSize, const uint8_t* aDynamic,
                                 uint32_t aDynamicSize, uint32_t aRows);

class IGlyphraneViewGenerator : public IInterface {
public:
    // Each returns the request id, or -1 when the request was refused (a name that does not fit).
    virtual int32_t CompileView(TViewGeneratorReadyCallback aCallback, void* aUserData, const char16_t* aName,
                                const char16_t* aSource) = 0;
    virtual int32_t DeleteView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                               const char16_t* aName) = 0;
    virtual int32_t RequestActiveView(TViewGeneratorReadyCallback aCallback, void* aUserData) = 0;
    virtual int32_t RequestGroupView(TViewGeneratorReadyCallback aCallback, void* aUserData, int32_t aGroupId,
                                     bool aRecursive) = 0;
    virtual int32_t RequestNamedView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                     const char16_t* aName) = 0;
    virtual int32_t RequestViewList(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                    uint8_t aSection) = 0;
    virtual int32_t RequestViewSource(TViewGeneratorReadyCallback aCallback, void* aUserData,
                                      const char16_t* aName) = 0;
    virtual int32_t RequestResErrorView(TViewGeneratorReadyCallback aCallback, void* aUserData) = 0;
    virtual int32_t RenameView(TViewGeneratorReadyCallback aCallback, void* aUserData,
                               const char16_t* aOldName, const char16_t* aNewName) = 0;
    // From now on the parts of replies in parts go to aReader instead of being joined (nullptr:
    // joined again); a reply read so is delivered without its two grids. Where the library cannot
    // hand them over, false. Last, so that hosts built before it find the calls above in place.
    virtual bool SetPartReader(TViewPartReader /*aReader*/, void* /*aUserData*/) { return false; }

protected:
    ~IGlyphraneViewGenerator() = default;
};

// ---- Settings ----
using TSettingsChangedCallback = void (*)(void* aUserData);

class IGlyphraneSettings : public IInterface {
public:
    virtual void LoadSettings() = 0;
    virtual bool SettingsLoaded() = 0;
    virtual bool RegisterNotifier(TSettingsChangedCallback aCallback, void* aUserData) = 0;
    virtual bool UnregisterNotifier(TSettingsChangedCallback aCallback, void* aUserData) = 0;
    virtual bool NotificationsEnabled() = 0;
    virtual void SetNotificationsEnabled(bool aValue) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual bool SectionExists(const char16_t* aSection) = 0;
    virtual void DeleteSection(const char16_t* aSection) = 0;
    virtual void SaveChanges() = 0;
    virtual bool ReadBool(const char16_t* aSection, const char16_t* aName, bool aDefault) = 0;
    virtual double ReadFloat(const char16_t* aSection, const char16_t* aName, double aDefault) = 0;
    virtual int32_t ReadInteger(const char16_t* aSection, const char16_t* aName, int32_t aDefault) = 0;
    virtual int64_t ReadInt64(const char16_t* aSection, const char16_t* aName, int64_t aDefault) = 0;
    // Units written; a stored text longer than the buffer gives -(its length) and writes nothing,
    // so that the caller can ask again with room for all of it.
    virtual int32_t ReadString(const char16_t* aSection, const char16_t* aName, const char16_t* aDefault,
                               char16_t* aBuffer, int32_t aBufferLen) = 0;
    virtual bool ReadBoolEx(const char16_t* aSection, const char16_t* aName, bool& aValue) = 0;
    virtual bool ReadFloatEx(const char16_t* aSection, const char16_t* aName, double& aValue) = 0;
    virtual bool ReadIntegerEx(const char16_t* aSection, const char16_t* aName, int32_t& aValue) = 0;
    virtual bool ReadInt64Ex(const char16_t* aSection, const char16_t* aName, int64_t& aValue) = 0;
    // A stored text longer than aLen returns false with aLen set to the length it needs.
    virtual bool ReadStringEx(const char16_t* aSection, const char16_t* aName, char16_t* aBuffer,
                              int32_t& aLen) = 0;
    virtual void WriteBool(const char16_t* aSection, const char16_t* aName, bool aValue) = 0;
    virtual void WriteInteger(const char16_t* aSection, const char16_t* aName, int32_t aValue) = 0;
    virtual void WriteString(const char16_t* aSection, const char16_t* aName, const char16_t* aValue,
                             int32_t aLen) = 0;
    virtual void WriteInt64(const char16_t* aSection, const char16_t* aName, int64_t aValue) = 0;
    virtual void WriteFloat(const char16_t* aSection, const char16_t* aName, double aValue) = 0;

protected:
    ~IGlyphraneSettings() = default;
};

// ---- The data-block features: one callback shape (user data, request id, data, size) ----
using TDataReadyCallback = void (*)(void* aUserData, uint32_t aRequestId, const uint8_t* aData,
                                    uint32_t aDataSize);
using TPreviewGeneratorReadyCallback = TDataReadyCallback;
using TSummaryGeneratorReadyCallback = TDataReadyCallback;
using TOnCycleManagerInfoReady = TDataReadyCallback;
using TOnPluginManagerListReady = TDataReadyCallback;
using TGroupListReadyCallback = TDataReadyCallback;
using TTagListReadyCallback = TDataReadyCallback;
using TOnLibraryManagerListReady = TDataReadyCallback;
using TRegIssueListReadyCallback = TDataReadyCallback;
using TIgnoredFontsReadyCallback = TDataReadyCallback;

class IGlyphranePreviewGenerator : public IInterface {
public:
    virtual int32_t RequestPreview(TPreviewGeneratorReadyCallback aCallback, void* aUserData,
                                   const uint8_t* aData, int32_t aSize) = 0;

protected:
    ~IGlyphranePreviewGenerator() = default;
};

class IGlyphraneSummaryGenerator : public IInterface {
public:
    virtual int32_t RequestSummaries(TSummaryGeneratorReadyCallback aCallback, uint16_t aBlocks,
                                     void* aUserData, const uint8_t* aData, uint32_t aSize) = 0;

protected:
    ~IGlyphraneSummaryGenerator() = default;
};

class IGlyphraneCycleManager : public IInterface {
public:
    virtual int32_t RequestCycleInfo(TOnCycleManagerInfoReady aCallback, void* aUserData) = 0;

protected:
    ~IGlyphraneCycleManager() = default;
};

class IGlyphranePluginManager : public IInterface {
public:
    virtual int32_t RequestList(TOnPluginManagerListReady aCallback, void* aUserData) = 0;
    virtual int32_t InstallPlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback,
                                  void* aUserData) = 0;
    virtual int32_t UnInstallPlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback,
                                    void* aUserData) = 0;
    virtual int32_t UpdatePlugin(uint32_t aPluginId, TOnPluginManagerListReady aCallback,
                                 void* aUserData) = 0;

protected:
    ~IGlyphranePluginManager() = default;
};

class IGlyphraneGroupManager : public IInterface {
public:
    virtual int32_t AddGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                             int32_t aSize) = 0;
    virtual int32_t DelGroup(TGroupListReadyCallback aCallback, void* aUserData, uint32_t aGroupId) = 0;
    virtual int32_t ModGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                             int32_t aSize) = 0;
    virtual int32_t MoveGroup(TGroupListReadyCallback aCallback, void* aUserData, uint32_t aSourceId,
                              uint32_t aDestId, uint8_t aOperation) = 0;
    virtual int32_t AddToGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                               int32_t aSize) = 0;
    virtual int32_t MovToGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                               int32_t aSize) = 0;
    virtual int32_t DelFromGroup(TGroupListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                                 int32_t aSize) = 0;
    virtual int32_t RequestList(TGroupListReadyCallback aCallback, void* aUserData) = 0;

protected:
    ~IGlyphraneGroupManager() = default;
};

class IGlyphraneUserDataManager : public IInterface {
public:
    virtual void NoteFonts(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void RateFont(uint32_t aFontId, uint32_t aRating) = 0;
    virtual void RateFonts(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void RandomRatings() = 0;
    virtual void TagFontsSetByName(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void TagFontsAddByName(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void TagFontsDelByName(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual int32_t RequestTagList(TTagListReadyCallback aCallback, void* aUserData) = 0;
    virtual int32_t RequestFullTagList(TTagListReadyCallback aCallback, void* aUserData) = 0;
    virtual int32_t TagDelete(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                              int32_t aSize) = 0;
    virtual int32_t TagRename(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                              int32_t aSize) = 0;
    virtual int32_t TagCleanUnused(TTagListReadyCallback aCallback, void* aUserData) = 0;
    virtual int32_t TagAddNew(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                              int32_t aSize) = 0;
    virtual int32_t TagMerge(TTagListReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                             int32_t aSize) = 0;
    virtual void TagFontsSet(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void TagFontsAdd(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void TagFontsDel(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void DataExport(const uint8_t* aBuffer, int32_t aSize) = 0;
    virtual void DataImport(const uint8_t* aBuffer, int32_t aSize) = 0;

protected:
    ~IGlyphraneUserDataManager() = default;
};

class IGlyphraneLibraryManager : public IInterface {
public:
    virtual int32_t RequestList(TOnLibraryManagerListReady aCallback, void* aUserData) = 0;
    virtual int32_t AddEntry(TOnLibraryManagerListReady aCallback, void* aUserData, const uint8_t* aData,
                             int32_t aSize) = 0;
    virtual int32_t RemoveEntry(TOnLibraryManagerListReady aCallback, void* aUserData, int32_t aEntryId) = 0;
    virtual int32_t Refresh(TOnLibraryManagerListReady aCallback, void* aUserData, int32_t aEntryId) = 0;
    virtual int32_t RefreshAll(TOnLibraryManagerListReady aCallback, void* aUserData) = 0;
    virtual void ConvertToGroups(int32_t aEntryId) = 0;
    virtual int32_t ModifyEntry(TOnLibraryManagerListReady aCallback, void* aUserData, const uint8_t* aData,
                                int32_t aSize) = 0;

protected:
    ~IGlyphraneLibraryManager() = default;
};

class IGlyphraneRegistryFixer : public IInterface {
public:
    virtual int32_t RequestList(TRegIssueListReadyCallback aCallback, void* aUserData) = 0;
    virtual int32_t ReScanForIssues(TRegIssueListReadyCallback aCallback, void* aUserData) = 0;

protected:
    ~IGlyphraneRegistryFixer() = default;
};

class IGlyphraneIgnoredFonts : public IInterface {
public:
    virtual int32_t RequestList(TIgnoredFontsReadyCallback aCallback, void* aUserData) = 0;
    virtual int32_t UnIgnoreItems(TIgnoredFontsReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                                  int32_t aSize) = 0;

protected:
    ~IGlyphraneIgnoredFonts() = default;
};

// ---- Change notifier: the host's procedures, by kind of notice ----
using TChangeProc = void (*)(void* aUserData);
using TGroupChangeProc = void (*)(void* aUserData, uint32_t aSourceGroup, uint32_t aDestGroup);
using TUserDataChangeProc = void (*)(void* aUserData, const uint8_t* aData, uint32_t aSize);
using TRegistryFixerChangeProc = void (*)(void* aUserData, uint32_t aLastIssueId, uint32_t aTotalIssues);

class IGlyphraneChangeNotifier : public IInterface {
public:
    // aMethod is the procedure of the kind's shape above (TChangeProc unless said otherwise), or
    // null to stop that kind of notice.
    virtual void SetActiveChangedNotifier(void* aUserData, void* aMethod) = 0;
    virtual void SetLibraryChangedNotifier(void* aUserData, void* aMethod) = 0;
    virtual void SetLibraryManagerChangedNotifier(void* aUserData, void* aMethod) = 0;
    virtual void SetPluginManagerChangedNotifier(void* aUserData, void* aMethod) = 0;
    virtual void SetGroupChangedNotifier(void* aUserData, void* aMethod) = 0;    // TGroupChangeProc
    virtual void SetUserDataChangedNotifier(void* aUserData, void* aMethod) = 0; // TUserDataChangeProc
    virtual void SetRegistryFixerChangedNotifier(void* aUserData,
                                                 void* aMethod) = 0; // TRegistryFixerChangeProc
    virtual void SetTagManagerChangedNotifier(void* aUserData, void* aMethod) = 0;

protected:
    ~IGlyphraneChangeNotifier() = default;
};

} // namespace clientlib

#include "clientlib/sessionapi.h"

namespace clientlib {

// The seven exports, as hosts bind them by name.
extern "C" {
using TGetClientInterface = int32_t (*)(PVQKDXAppInfo aAppInfo, IGlyphraneClient* aLibClient,
                                        IVQKDXClient** aClient);
using TFinalizeLibrary = void (*)();
using TBoolExport = bool (*)();
using TStartProxy = int32_t (*)();
}

} // namespace clientlib
