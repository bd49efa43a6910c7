// The proxy's modules against a library client that a test controls: which features it has, and
// what the modules ask of them.
#include "clientlib/fontchangenotifier.h"
#include "clientlib/hostsupport.h"
#include "clientlib/sessionapi.h"
#include "proxy/client.h"
#include "proxy/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace proxy;
using clientlib::TGUID;

namespace {

// Records the log lines of the proxy for one test.
class LogRecorder {
public:
    LogRecorder() {
        SetLogSink([this](const std::string&, const std::string& aText) { fLines.push_back(aText); });
    }
    ~LogRecorder() { SetLogSink(nullptr); }
    const std::vector<std::string>& Lines() const { return fLines; }
    bool Has(const std::string& aLine) const {
        return std::find(fLines.begin(), fLines.end(), aLine) != fLines.end();
    }
    std::vector<std::string> Containing(const std::string& aPart) const {
        std::vector<std::string> found;
        for (const auto& l : fLines)
            if (l.find(aPart) != std::string::npos) found.push_back(l);
        return found;
    }

private:
    std::vector<std::string> fLines;
};

// A feature interface that counts its references and the font-change calls made on it.
// Each feature is handed out as the interface its GUID names, as the library does.
class FakeFeature : public clientlib::IGlyphraneFontStatusMonitor,
                    public clientlib::IGlyphraneFontOperator,
                    public clientlib::IGlyphraneUNCLocator {
public:
    int32_t QueryInterface(const TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return ++Refs; }
    int32_t _Release() override { return --Refs; }
    void SupportWMFontChange() override { ++Supports; }
    void WMFontChangeReceived() override { ++Changes; }
    bool NewRequest(clientlib::IGlyphraneFontOperatorRequest**) override { return false; }
    void SetOnFeedback(clientlib::TFontOperatorOnFeedback, void*) override {}
    clientlib::IInterface* As(const TGUID& aGUID) {
        if (aGUID == clientlib::kFontOperatorGuid) return static_cast<clientlib::IGlyphraneFontOperator*>(this);
        if (aGUID == clientlib::kUNCLocatorGuid) return static_cast<clientlib::IGlyphraneUNCLocator*>(this);
        return static_cast<clientlib::IGlyphraneFontStatusMonitor*>(this);
    }
    int Refs = 0, Supports = 0, Changes = 0;
};

class FakeClient : public clientlib::IVQKDXClient {
public:
    int32_t QueryInterface(const TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    bool GetInterface(TGUID aGUID, clientlib::IInterface** aIntf) override {
        for (const TGUID& missing : Missing)
            if (missing == aGUID) return false;
        FakeFeature& feature = Features[GuidKey(aGUID)];
        feature._AddRef();
        *aIntf = feature.As(aGUID);
        return true;
    }
    bool SupportsInterface(TGUID) override { return true; }
    int32_t Connect() override { return 0; }
    int32_t Disconnect(clientlib::TThunkMethod aCallback, uintptr_t aUserData) override {
        aCallback(aUserData);
        return 0;
    }
    void ForceCrash() override {}

    static std::string GuidKey(const TGUID& aGuid) { return clientlib::GuidText(aGuid); }
    std::vector<TGUID> Missing;
    std::map<std::string, FakeFeature> Features;
};

TEST(GuidText, NamesTheFeatureInSixteenCharacters) {
    EXPECT_EQ(clientlib::GuidText(clientlib::kUNCLocatorGuid), "UNCLOCATOR      ");
    EXPECT_EQ(clientlib::GuidText(clientlib::kFontStatusMonitorGuid), "FONTSTATMONITOR ");
}

TEST(PellmorModules, AMissingFeatureIsLoggedForItsModuleAndTheOthersLoad) {
    LogRecorder log;
    FakeClient lib;
    lib.Missing = {clientlib::kUNCLocatorGuid};
    {
        TPellmorClient client;
        client.Modules().Load(&lib);
        EXPECT_TRUE(log.Has("  [Load] Loading module at index 0 caused an exception: GUID dependency error. "
                            "\"TPellmorUNCLocator\" requires \"UNCLOCATOR      \""));
        EXPECT_TRUE(log.Has("  [Load][1] Module \"TPellmorFontStatusMonitor\" has been loaded"));
        EXPECT_TRUE(log.Has("  [Load][2] Module \"TPellmorFontOperator\" has been loaded"));
        EXPECT_EQ(lib.Features[FakeClient::GuidKey(clientlib::kFontOperatorGuid)].Refs, 1);
        client.Modules().Start();
        client.Modules().Stop();
        client.Modules().Unload();
        EXPECT_EQ(lib.Features[FakeClient::GuidKey(clientlib::kFontOperatorGuid)].Refs, 0);
        EXPECT_EQ(lib.Features[FakeClient::GuidKey(clientlib::kFontStatusMonitorGuid)].Refs, 0);
    }
    // Stop and Unload run from the font operator back to the UNC locator.
    const auto stops = log.Containing("  [Stop][");
    ASSERT_EQ(stops.size(), 6u);
    EXPECT_EQ(stops.front(), "  [Stop][2] Stopping Module \"TPellmorFontOperator\"");
    EXPECT_EQ(stops.back(), "  [Stop][0] Module \"TPellmorUNCLocator\" has been stopped");
    const auto unloads = log.Containing("  [Unload][");
    ASSERT_EQ(unloads.size(), 6u);
    EXPECT_EQ(unloads.front(), "  [Unload][2] Unloading Module \"TPellmorFontOperator\"");
    EXPECT_TRUE(log.Has("Modules unloaded"));
}

TEST(PellmorModules, FontChangesReachTheLibraryOnlyBetweenStartAndStop) {
    LogRecorder log;
    FakeClient lib;
    FakeFeature& monitor = lib.Features[FakeClient::GuidKey(clientlib::kFontStatusMonitorGuid)];
    TPellmorClient client;
    client.Modules().Load(&lib);
    EXPECT_EQ(clientlib::TFontChangeNotifier::Dispatch(), 0) << "before Start";
    client.Modules().Start();
    EXPECT_EQ(monitor.Supports, 1);
    EXPECT_EQ(clientlib::TFontChangeNotifier::Dispatch(), 1);
    EXPECT_EQ(monitor.Changes, 1);
    EXPECT_TRUE(log.Has("WM_FONTCHANGE received! - Notifying Client DLL!"));
    client.Modules().Stop();
    EXPECT_EQ(clientlib::TFontChangeNotifier::Dispatch(), 0) << "after Stop";
    EXPECT_EQ(monitor.Changes, 1);
    client.Modules().Unload();
}

} // namespace
