// Shared by the host tests: a temporary machine root, a watchdog that never ends the test
// process, and recording modules and connectors whose hooks can be told to fail.
#pragma once

#include "foundation/exceptionhandler.h"
#include "foundation/watchdog.h"
#include "platform/messages.h"
#include "service/host/connectors.h"
#include "service/host/modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {

using namespace service;

class TJournal {
public:
    void Add(const std::string& aEntry) {
        std::lock_guard<std::mutex> g(fLock);
        fEntries.push_back(aEntry);
    }
    // Entries that start with aPrefix, in order.
    std::vector<std::string> Of(const std::string& aPrefix) {
        std::lock_guard<std::mutex> g(fLock);
        std::vector<std::string> out;
        for (const auto& e : fEntries)
            if (e.rfind(aPrefix, 0) == 0) out.push_back(e);
        return out;
    }
    std::vector<std::string> All() {
        std::lock_guard<std::mutex> g(fLock);
        return fEntries;
    }
    long IndexOf(const std::string& aEntry) {
        std::lock_guard<std::mutex> g(fLock);
        auto it = std::find(fEntries.begin(), fEntries.end(), aEntry);
        return it == fEntries.end() ? -1 : long(it - fEntries.begin());
    }
    void Clear() {
        std::lock_guard<std::mutex> g(fLock);
        fEntries.clear();
    }

private:
    std::mutex fLock;
    std::vector<std::string> fEntries;
};

inline TJournal gJournal;
// "A.Load" makes module A's Load raise.
inline std::vector<std::string> gFailAt;

inline void Hook(char aName, const char* aHook) {
    std::string key = std::string(1, aName) + "." + aHook;
    gJournal.Add(key);
    if (std::find(gFailAt.begin(), gFailAt.end(), key) != gFailAt.end())
        throw ECorvaneModuleException("failed " + key);
}

template <char N> class TFakeModule : public TCorvaneModule {
public:
    explicit TFakeModule(TCorvaneInstance& aService) : TCorvaneModule(aService) { Hook(N, "Create"); }
    ~TFakeModule() override { gJournal.Add(std::string(1, N) + ".Free"); }
    static const char* StaticClassName() {
        static const std::string name = std::string("TFakeModule") + N;
        return name.c_str();
    }
    const char* ClassName() const override { return StaticClassName(); }
    void Load() override { Hook(N, "Load"); }
    void Start() override { Hook(N, "Start"); }
    void Stop() override { Hook(N, "Stop"); }
    void Unload() override { Hook(N, "Unload"); }
    void ModulesStarted() override { Hook(N, "ModulesStarted"); }
    void ModulesStopped() override { Hook(N, "ModulesStopped"); }
    void StatusChanged(TCorvaneStatus aStatus) override {
        gJournal.Add(std::string(1, N) + ":" + std::to_string(int(aStatus)));
    }
};

template <char N> class TFakeConnector : public TCorvaneConnector {
public:
    explicit TFakeConnector(TCorvaneInstance& aService) : TCorvaneConnector(aService) { Hook(N, "Create"); }
    ~TFakeConnector() override { gJournal.Add(std::string(1, N) + ".Free"); }
    static const char* StaticClassName() {
        static const std::string name = std::string("TFakeConnector") + N;
        return name.c_str();
    }
    const char* ClassName() const override { return StaticClassName(); }
    void Load() override { Hook(N, "Load"); }
    void Start() override { Hook(N, "Start"); }
    void Stop() override { Hook(N, "Stop"); }
    void Unload() override { Hook(N, "Unload"); }
    void ModulesLoading() override { Hook(N, "ModulesLoading"); }
    void ModulesLoaded() override { Hook(N, "ModulesLoaded"); }
    void ModulesStarting() override { Hook(N, "ModulesStarting"); }
    void ModulesStarted() override { Hook(N, "ModulesStarted"); }
    void ModulesStopping() override { Hook(N, "ModulesStopping"); }
    void ModulesStopped() override { Hook(N, "ModulesStopped"); }
    void ModulesUnloading() override { Hook(N, "ModulesUnloading"); }
    void ModulesUnloaded() override { Hook(N, "ModulesUnloaded"); }
    void StatusChanged(TCorvaneStatus aStatus) override {
        gJournal.Add(std::string(1, N) + ":" + std::to_string(int(aStatus)));
    }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        platform::OverrideBootId("boot-" + fRoot);
        foundation::TWatchDog::SetHooks({[](foundation::TEventObject& aSignal, uint32_t) {
                                             return aSignal.WaitFor(foundation::INFINITE);
                                         },
                                         [](int) {}});
        gJournal.Clear();
        gFailAt.clear();
        ModuleClassList().Clear();
        ConnectorClassList().Clear();
        TCorvaneInstance::SetStartupChecks([](std::string&) { return true; });
        TCorvaneInstance::SetEcho({[this](const std::string& aText) { Echoed("out:" + aText); },
                                   [this](const std::string& aText) { Echoed("err:" + aText); }});
    }
    void TearDown() override {
        TCorvaneInstance::SetEcho({});
        TCorvaneInstance::SetStartupChecks({});
        ModuleClassList().Clear();
        ConnectorClassList().Clear();
        foundation::TWatchDog::Finalise();
        foundation::TExceptionHandler::SetClosing(false);
        platform::OverrideBootId(std::nullopt);
        std::filesystem::remove_all(fRoot);
    }
    void Echoed(const std::string& aLine) {
        std::lock_guard<std::mutex> g(fEchoLock);
        fEcho.push_back(aLine);
    }
    std::vector<std::string> EchoLines() {
        std::lock_guard<std::mutex> g(fEchoLock);
        return fEcho;
    }
    // Waits until the instance reaches aStatus.
    static bool WaitForStatus(TCorvaneInstance& aInstance, TCorvaneStatus aStatus) {
        for (int i = 0; i < 1000; ++i) {
            if (aInstance.Status() == aStatus) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string fRoot;
    std::mutex fEchoLock;
    std::vector<std::string> fEcho;
};

} // namespace hosttest
