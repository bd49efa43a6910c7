// The program's access to its user settings in the service's settings store: typed reads and
// writes with defaults, sections, batched updates, and main-thread listeners of changes.
#pragma once

#include "app/client/lxmodule.h"
#include "service/payloads/settings.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace app {

// The graphics system's font qualities, as stored numbers map to them.
enum TFontQuality : uint8_t {
    DEFAULT_QUALITY = 0,
    DRAFT_QUALITY = 1,
    PROOF_QUALITY = 2,
    NONANTIALIASED_QUALITY = 3,
    ANTIALIASED_QUALITY = 4,
    CLEARTYPE_QUALITY = 5,
};
TFontQuality QualityValueToFontQuality(int32_t aValue);
int32_t FontQualityToQualityValue(TFontQuality aQuality);

class TLettrixSettings;

// The settings module as the shared settings base that the update dialog and other readers of
// settings take: every operation goes to the module's store.
class TLettrixSettingsImpl : public service::TAbstractSettings {
public:
    explicit TLettrixSettingsImpl(TLettrixSettings& aSettings) : fSettings(aSettings) {}
    const char* ClassName() const override { return "TLettrixSettingsImpl"; }
    bool ReadBoolEx(const std::string& aSection, const std::string& aName, bool& aValue) override;
    bool ReadFloatEx(const std::string& aSection, const std::string& aName, double& aValue) override;
    bool ReadInt64Ex(const std::string& aSection, const std::string& aName, int64_t& aValue) override;
    bool ReadIntegerEx(const std::string& aSection, const std::string& aName, int32_t& aValue) override;
    bool ReadStringEx(const std::string& aSection, const std::string& aName, std::string& aValue) override;
    bool SectionExists(const std::string& aName) override;
    void DeleteSection(const std::string& aSection) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void WriteBool(const std::string& aSection, const std::string& aName, bool aValue) override;
    void WriteFloat(const std::string& aSection, const std::string& aName, double aValue) override;
    void WriteInt64(const std::string& aSection, const std::string& aName, int64_t aValue) override;
    void WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) override;
    void WriteString(const std::string& aSection, const std::string& aName,
                     const std::string& aValue) override;

private:
    TLettrixSettings& fSettings;
};

class TLettrixSettings : public TLettrixClientModule {
public:
    using TOnSettingsChange = std::function<void()>;
    // The registered listeners with their ids, in registration order.
    using TOnSettingsChangeList = std::vector<std::pair<int, TOnSettingsChange>>;

    ~TLettrixSettings() override;
    const char* ClassName() const override { return "TLettrixSettings"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Start() override;
    void Unload() override;

    bool SettingsLoaded();
    bool ReadBool(const std::string& aSection, const std::string& aName, bool aDefault);
    double ReadFloat(const std::string& aSection, const std::string& aName, double aDefault);
    int32_t ReadInteger(const std::string& aSection, const std::string& aName, int32_t aDefault);
    int64_t ReadInt64(const std::string& aSection, const std::string& aName, int64_t aDefault);
    // The whole stored text, however long.
    std::string ReadString(const std::string& aSection, const std::string& aName,
                           const std::string& aDefault);
    bool ReadStringEx(const std::string& aSection, const std::string& aName, std::string& aValue);
    TFontQuality ReadQualityValue(const std::string& aSection, const std::string& aName,
                                  TFontQuality aDefault);
    bool SectionExists(const std::string& aSection);
    void DeleteSection(const std::string& aSection);
    void BeginUpdate();
    void EndUpdate();
    void SaveChanges();
    void SetNotificationsEnabled(bool aValue);
    void WriteBool(const std::string& aSection, const std::string& aName, bool aValue);
    void WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue);
    void WriteInt64(const std::string& aSection, const std::string& aName, int64_t aValue);
    void WriteFloat(const std::string& aSection, const std::string& aName, double aValue);
    void WriteString(const std::string& aSection, const std::string& aName, const std::string& aValue);
    void WriteQualityValue(const std::string& aSection, const std::string& aName, TFontQuality aQuality);

    // The same store as the shared settings base.
    TLettrixSettingsImpl& Wrapper() { return fWrapper; }
    // Typed reads that tell whether the value is stored.
    bool ReadValueEx(const std::string& aSection, const std::string& aName, bool& aValue);
    bool ReadValueEx(const std::string& aSection, const std::string& aName, double& aValue);
    bool ReadValueEx(const std::string& aSection, const std::string& aName, int32_t& aValue);
    bool ReadValueEx(const std::string& aSection, const std::string& aName, int64_t& aValue);

    // Listeners are called on the main thread, in the order registered; the id unregisters.
    int RegisterNotifier(TOnSettingsChange aListener);
    void UnRegisterNotifier(int aId);
    // Calls every listener; one that raises is logged and the next is called.
    void CallListeners();

private:
    static void SettingsChangedCallback(void* aSelf);
    // The diagnostic of a read or write made before the settings arrived; it only reports.
    void CheckLoaded(const char* aOperation);

    clientlib::IGlyphraneSettings* fSettings = nullptr;
    TLettrixSettingsImpl fWrapper{*this};
    std::mutex fListenersLock;
    TOnSettingsChangeList fCallBacks;
    int fNextId = 1;
};

} // namespace app
