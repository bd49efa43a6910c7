// The settings node: a local copy of the service's settings store, loaded on request, read and
// written locally, and sent back (the changed entries only) when the host saves or ends an update.
#pragma once

#include "clientlib/requestnode.h"

#include "service/payloads/settings.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace clientlib {

class TGlyphraneSettingsNode;

// The store whose commit sends its changed entries to the service.
class TGlyphraneSettings : public service::TCustomSettings {
public:
    explicit TGlyphraneSettings(TGlyphraneSettingsNode& aNode) : fNode(aNode) {}
    FOUNDATION_CLASS(TGlyphraneSettings);
    void SaveChanges() override;

private:
    TGlyphraneSettingsNode& fNode;
};

// The store's lock. It is held for the lookup of one entry or the exchange of a loaded copy, well
// under a microsecond, so a thread that finds it taken spins a little before it sleeps: the
// router's thread that brings the service's settings then never waits to be woken by a host that
// polls the store, and the host never waits for it.
class TStoreLock {
public:
    void lock();
    void unlock() { fMutex.unlock(); }

private:
    std::recursive_mutex fMutex;
};

class TGlyphraneSettingsNode : public TFeatureNode<IGlyphraneSettings> {
public:
    explicit TGlyphraneSettingsNode(service::TVQKDXCommandRouter* aRouter);
    ~TGlyphraneSettingsNode() override;
    FOUNDATION_CLASS(TGlyphraneSettingsNode);
    int GetLogTag() const override { return RegLogTag("Nodes.Settings"); }

    void LoadSettings() override;
    bool SettingsLoaded() override { return fLoaded.load(); }
    bool RegisterNotifier(TSettingsChangedCallback aCallback, void* aUserData) override;
    bool UnregisterNotifier(TSettingsChangedCallback aCallback, void* aUserData) override;
    bool NotificationsEnabled() override { return fNotificationsEnabled.load(); }
    void SetNotificationsEnabled(bool aValue) override { fNotificationsEnabled = aValue; }
    void BeginUpdate() override;
    void EndUpdate() override;
    bool SectionExists(const char16_t* aSection) override;
    void DeleteSection(const char16_t* aSection) override;
    void SaveChanges() override;
    bool ReadBool(const char16_t* aSection, const char16_t* aName, bool aDefault) override;
    double ReadFloat(const char16_t* aSection, const char16_t* aName, double aDefault) override;
    int32_t ReadInteger(const char16_t* aSection, const char16_t* aName, int32_t aDefault) override;
    int64_t ReadInt64(const char16_t* aSection, const char16_t* aName, int64_t aDefault) override;
    int32_t ReadString(const char16_t* aSection, const char16_t* aName, const char16_t* aDefault,
                       char16_t* aBuffer, int32_t aBufferLen) override;
    bool ReadBoolEx(const char16_t* aSection, const char16_t* aName, bool& aValue) override;
    bool ReadFloatEx(const char16_t* aSection, const char16_t* aName, double& aValue) override;
    bool ReadIntegerEx(const char16_t* aSection, const char16_t* aName, int32_t& aValue) override;
    bool ReadInt64Ex(const char16_t* aSection, const char16_t* aName, int64_t& aValue) override;
    bool ReadStringEx(const char16_t* aSection, const char16_t* aName, char16_t* aBuffer,
                      int32_t& aLen) override;
    void WriteBool(const char16_t* aSection, const char16_t* aName, bool aValue) override;
    void WriteInteger(const char16_t* aSection, const char16_t* aName, int32_t aValue) override;
    void WriteString(const char16_t* aSection, const char16_t* aName, const char16_t* aValue,
                     int32_t aLen) override;
    void WriteInt64(const char16_t* aSection, const char16_t* aName, int64_t aValue) override;
    void WriteFloat(const char16_t* aSection, const char16_t* aName, double aValue) override;

    void RecvCommand(service::TVQKDXCommand* aCommand) override;
    // The service's settings are taken in on the thread that received them.
    bool TryRecvInline(service::TVQKDXCommand* aCommand) override;

private:
    friend class TGlyphraneSettings;
    // Sends the changed entries and tells the registered callbacks (the store's commit).
    void Save();
    // Runs aBody; what it raises is logged and aFailure returned.
    template <class R, class F> R Guarded(const char* aWhat, R aFailure, F&& aBody);
    // Runs aBody on the store under its lock, guarded.
    template <class R, class F> R Locked(const char* aWhat, R aFailure, F&& aBody);
    // Runs aBody(section, name) on the store under its lock, guarded; the keys' UTF-8 forms are made
    // before the lock is taken.
    template <class R, class F>
    R Keyed(const char* aWhat, R aFailure, const char16_t* aSection, const char16_t* aName, F&& aBody);
    std::u16string ReadText(const char16_t* aSection, const char16_t* aName, bool& aFound);

    std::recursive_mutex fCallbacksLock;
    std::vector<std::pair<TSettingsChangedCallback, void*>> fCallbacks;
    TStoreLock fLock; // every access to the store
    TGlyphraneSettings fSettings{*this};
    bool fCommitPending = false; // under fLock: the store's last EndUpdate asked for a commit
    std::atomic<bool> fLoaded{false};
    std::atomic<bool> fNotificationsEnabled{false};
};

void SettingsUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
