// Settings reads through the client library against a running service, beside the same GSET
// requests through the bare protocol client of the node tests. A library read is a load of the
// store from the service (one GSET round trip) followed by a typed read of a small value.
#include "clientlib/export.h"
#include "clientlib/glyphraneapi.h"

#include "platform/service.h"
#include "service/host/settings.h"
#include "service/nodes/settings.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/protocol/protocolconstants.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

using namespace clientlib;

namespace {

class THost : public IGlyphraneClient {
public:
    int32_t QueryInterface(const TGUID&, void**) override { return kNoInterface; }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    void IOnConnectFailed(uint32_t) override {}
    void IOnConnected() override {}
    void IOnReadyToRock() override { Ready = true; }
    void IOnDisconnected() override {}
    void IOnServiceStarting() override {}
    void IOnServiceStopping() override {}
    void IOnReceiveError(uint32_t, const char16_t*, uint32_t) override {}
    std::atomic<bool> Ready{false};
};

// The service on a fresh root, listening on the library's pipe, with one small setting stored.
struct TRig {
    service::testing::TTestServiceHost Host;
    TRig() {
        Host.SetPipeName(service::kServicePipeName);
        Host.AddModule<service::TServiceSettings>();
        Host.AddNode<service::TVQKDXSettingsNode>();
        std::string error;
        platform::InstallService({"VQkdx", "Corvane", "/bin/true", platform::sstDemand}, error);
        platform::ReportServiceStatus("VQkdx", platform::svsRunning);
        if (!Host.Start(&error)) throw std::runtime_error(error);
        Host.Module<service::TServiceSettings>().Settings().WriteInteger("bench", "value", 42);
    }
};

void WaitFor(const std::atomic<bool>& aFlag) {
    while (!aFlag.load())
        std::this_thread::yield();
}

void BM_LibrarySettingsRead(benchmark::State& aState) {
    TRig rig;
    THost host;
    TVQKDXAppInfo info{};
    info.Size = kAppInfoSize;
    std::copy(u"LXCL", u"LXCL" + 4, info.Id);
    info.Version = {11, 0, 0, 0};
    IVQKDXClient* client = nullptr;
    if (GetClientInterface(&info, &host, &client) != 0 || client->Connect() != 0)
        return aState.SkipWithError("no client");
    WaitFor(host.Ready);
    IInterface* intf = nullptr;
    client->GetInterface(kSettingsGuid, &intf);
    auto* settings = static_cast<IGlyphraneSettings*>(intf);
    int64_t sum = 0;
    for (auto _ : aState) {
        // A local mark that the next load from the service replaces: the round trip is done when
        // it has gone.
        settings->WriteInteger(u"bench", u"mark", 1);
        settings->LoadSettings();
        int32_t mark = 0;
        while (settings->ReadIntegerEx(u"bench", u"mark", mark))
            std::this_thread::yield();
        sum += settings->ReadInteger(u"bench", u"value", 0);
    }
    benchmark::DoNotOptimize(sum);
    std::atomic<bool> stopped{false};
    client->Disconnect([](uintptr_t aFlag) { reinterpret_cast<std::atomic<bool>*>(aFlag)->store(true); },
                       reinterpret_cast<uintptr_t>(&stopped));
    WaitFor(stopped);
    intf->_Release();
    client->_Release();
    FinalizeLibrary();
    ResetLibraryForTests();
}

void BM_BareClientSettingsRead(benchmark::State& aState) {
    TRig rig;
    service::testing::TTestClient client;
    if (!client.Connect(service::kServicePipeName)) return aState.SkipWithError("no connection");
    for (auto _ : aState) {
        client.Send("SETT", "GSET");
        benchmark::DoNotOptimize(client.WaitFor("SETT", "GSET"));
    }
}

} // namespace

BENCHMARK(BM_LibrarySettingsRead)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareClientSettingsRead)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    char root[] = "/tmp/corvane-clientlib-bench-XXXXXX";
    if (!mkdtemp(root)) return 1;
    setenv("CORVANE_ROOT", root, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
