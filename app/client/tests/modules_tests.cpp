// The client module list's phases and the settings module's own rules.
#include "app/client/log.h"
#include "app/client/lxmodule.h"
#include "app/client/settings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace app;

namespace {

// Holds the text of each line logged during its lifetime. The sink captures this object's address,
// so the destructor must unset it before Lines goes away.
class Recorder {
public:
    Recorder() {
        SetLogSink([this](const std::string&, const std::string& aText) { Lines.push_back(aText); });
    }
    ~Recorder() { SetLogSink(nullptr); }
    // Matches a whole line exactly, leading and trailing spaces included.
    bool Has(const std::string& aLine) const {
        return std::find(Lines.begin(), Lines.end(), aLine) != Lines.end();
    }
    std::vector<std::string> Lines;
};

class Counting : public TLettrixClientModule {
public:
    // The trace is kept by reference, so it must outlive the module and the list that owns it.
    explicit Counting(std::vector<std::string>& aTrace, bool aFails = false)
        : fTrace(aTrace), fFails(aFails) {}
    const char* ClassName() const override { return fFails ? "TFailing" : "TCounting"; }
    void Load(clientlib::IVQKDXClient*) override {
        // Raises before the push below, so a failing module leaves no "load" in the trace.
        if (fFails) DependencyError(clientlib::kSettingsGuid);
        fTrace.push_back("load");
    }
    void Stop() override { fTrace.push_back(std::string("stop ") + ClassName()); }

private:
    std::vector<std::string>& fTrace;
    bool fFails;
};

TEST(LettrixModules, AModuleThatRaisesWhileLoadingIsSkippedAndTheOthersLoad) {
    Recorder log;
    std::vector<std::string> trace;
    {
        // The inner scope destroys the list before the checks, while log and trace, declared
        // outside it, are still there to be written to.
        TLettrixClientModuleList list;
        list.AddModule(std::make_unique<Counting>(trace));
        list.AddModule(std::make_unique<Counting>(trace, true));
        list.AddModule(std::make_unique<Counting>(trace));
        list.Load(nullptr);
        list.Stop();
    }
    EXPECT_TRUE(log.Has("  [Load] Loading module at index 1 caused an exception: GUID dependency error. "
                        "\"TFailing\" requires \"SETTINGS        \""));
    // The module after the failed one keeps index 2: a failure does not shift the positions.
    EXPECT_TRUE(log.Has("  [Load][2] Module \"TCounting\" has been loaded"));
    // Three modules give two loads but three stops, because the one that failed to load stays in
    // the list and is stopped too.
    EXPECT_EQ(trace, (std::vector<std::string>{"load", "load", "stop TCounting", "stop TFailing",
                                               "stop TCounting"}));
    EXPECT_TRUE(log.Has("- [Free] "));
}

TEST(LettrixSettings, QualityValuesMapBothWays) {
    const std::pair<int32_t, TFontQuality> reads[] = {{1, NONANTIALIASED_QUALITY},
                                                      {2, CLEARTYPE_QUALITY},
                                                      {3, ANTIALIASED_QUALITY},
                                                      {0, DEFAULT_QUALITY},
                                                      {7, DEFAULT_QUALITY}};
    for (auto [stored, quality] : reads)
        EXPECT_EQ(QualityValueToFontQuality(stored), quality) << stored;
    // PROOF_QUALITY has no stored value of its own; it becomes 0, which reads back as
    // DEFAULT_QUALITY.
    EXPECT_EQ(FontQualityToQualityValue(PROOF_QUALITY), 0);
    EXPECT_EQ(FontQualityToQualityValue(CLEARTYPE_QUALITY), 2);
}

TEST(LettrixSettings, AListenerThatRaisesDoesNotStopTheOthers) {
    Recorder log;
    TLettrixSettings settings;
    int called = 0;
    settings.RegisterNotifier([&] { ++called; });
    // Registered between the two counting listeners, so a count of 2 shows that the call went on
    // past the exception.
    settings.RegisterNotifier([] { throw foundation::Exception("broken"); });
    const int last = settings.RegisterNotifier([&] { ++called; });
    settings.CallListeners();
    EXPECT_EQ(called, 2);
    EXPECT_TRUE(
        log.Has("TLettrixSettings.SettingsChangedCallback: callback at index 1 caused exception: broken"));
    // Only the first counting listener is left to add to the count, 2 + 1 = 3; the raising one is
    // still registered.
    settings.UnRegisterNotifier(last);
    settings.CallListeners();
    EXPECT_EQ(called, 3);
    EXPECT_EQ(settings.ReadInteger("a", "b", 5), 5) << "no interface yet: the default, no raise";
}

} // namespace
