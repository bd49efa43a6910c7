// Settings reads through the client library against a running corvane, beside the same GSET
// requests through a bare protocol client (a router and one node). A library read is a load of
// the store from the service (one GSET round trip) followed by a typed read of a small value.
#include "clientlib/export.h"
#include "clientlib/glyphraneapi.h"

#include "platform/service.h"
#include "service/protocol/handshake.h"
#include "service/protocol/namedpipes.h"
#include "service/protocol/protocolconstants.h"
#include "service/protocol/router.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace clientlib;
using namespace std::chrono_literals;

namespace {

template <class F> bool WaitUntil(F aCondition, std::chrono::milliseconds aLimit = 30s) {
    const auto end = std::chrono::steady_clock::now() + aLimit;
    while (!aCondition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The bare client: a client router with one node of the settings id that counts GSET answers.
class TSettingsNode : public service::TVQKDXCommandNode {
public:
    explicit TSettingsNode(service::TVQKDXCommandRouter* aRouter)
        : service::TVQKDXCommandNode("settings", service::MakeTag("SETT"), false, aRouter) {}
    void RecvCommand(service::TVQKDXCommand*) override {
        std::lock_guard<std::mutex> g(fLock);
        ++fAnswers;
        fCond.notify_one();
    }
    void Ask() {
        auto* packet = service::TVQKDXCommand::CreateEmpty();
        packet->SetDestNID(service::MakeTag("SETT"));
        SendEx(service::MakeTag("GSET"), packet);
        packet->_Release();
    }
    void WaitAnswers(uint64_t aCount) {
        std::unique_lock<std::mutex> g(fLock);
        fCond.wait(g, [&] { return fAnswers >= aCount; });
    }

private:
    std::mutex fLock;
    std::condition_variable fCond;
    uint64_t fAnswers = 0;
};

// A bare client connected and admitted as ready; null when the service did not admit it.
struct TBareClient {
    foundation::TThreadExPtr<service::TVQKDXCommandRouter> Router;
    std::unique_ptr<TSettingsNode> Node;
    std::atomic<int> Status{-1};

    bool Connect() {
        service::TVQKDXCommandSocketHandshake::SetLibIdent(service::MakeIdentInfo(
            "KDXL", {1, 0, 0, 0}, "Orvendal Corvane Library", service::kClientLibraryIdentGUID));
        service::TVQKDXCommandSocketHandshake::SetAppIdent(
            service::MakeIdentInfo("LXCL", {11, 0, 0, 0}, "Bench", service::TVQKDXGuid{}));
        Router = foundation::TThreadEx::Create<service::TVQKDXCommandRouter>(false, 4u, 0);
        Router->SetOnRouterStatus([this](service::TVQKDXStatusCode aStatus, service::TVQKDXErrorCode,
                                         const std::string&) { Status = int(aStatus); });
        Node = std::make_unique<TSettingsNode>(Router.get());
        auto pipe = std::make_unique<service::TNamedPipeClientSocket>();
        if (!pipe->Connect(service::kServicePipeName)) return false;
        Router->AddSocket(foundation::TThreadEx::Create<service::TVQKDXCommandSocket>(0u, std::move(pipe)));
        return WaitUntil([&] { return Status.load() >= 0; }, 10s) && Status.load() == service::scReady;
    }
    ~TBareClient() {
        Router.reset();
        Node.reset();
    }
};

// corvane on a fresh root, installed and started as the service manager starts it.
struct TService {
    std::string Root;
    bool Running = false;
    TService() {
        char root[] = "/tmp/corvane-clientlib-bench-XXXXXX";
        Root = mkdtemp(root);
        setenv("CORVANE_ROOT", Root.c_str(), 1);
        std::string error;
        Running =
            platform::InstallService({"VQkdx", "Corvane", CORVANE_PROGRAM, platform::sstDemand}, error) &&
            platform::StartServiceProcess("VQkdx", error) &&
            WaitUntil([] { return platform::QueryServiceState("VQkdx") == platform::svsRunning; }) &&
            WaitUntil([] { return TBareClient().Connect(); });
    }
    ~TService() {
        std::string error;
        platform::ControlServiceProcess("VQkdx", false, error);
        WaitUntil([] { return platform::QueryServiceState("VQkdx") == platform::svsStopped; });
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }
};

TService& Service() {
    static TService service;
    return service;
}

class THost : public IGlyphraneClient {
public:
    int32_t QueryInterface(const TGUID&, void**) override { return kNoInterface; }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    void IOnConnectFailed(uint32_t) override {}
    void IOnConnected() override {}
    void IOnReadyToRock() override { Ready = true; }
    void IOnDisconnected() override { Gone = true; }
    void IOnServiceStarting() override {}
    void IOnServiceStopping() override {}
    void IOnReceiveError(uint32_t, const char16_t*, uint32_t) override {}
    std::atomic<bool> Ready{false}, Gone{false};
};

void BM_LibrarySettingsRead(benchmark::State& aState) {
    if (!Service().Running) return aState.SkipWithError("corvane did not start");
    THost host;
    TVQKDXAppInfo info{};
    info.Size = kAppInfoSize;
    std::copy(u"LXCL", u"LXCL" + 4, info.Id);
    info.Version = {11, 0, 0, 0};
    IVQKDXClient* client = nullptr;
    if (GetClientInterface(&info, &host, &client) != 0 || client->Connect() != 0 ||
        !WaitUntil([&] { return host.Ready.load() || host.Gone.load(); }) || !host.Ready)
        return aState.SkipWithError("no connection");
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
    WaitUntil([&] { return stopped.load(); });
    intf->_Release();
    client->_Release();
    FinalizeLibrary();
}

void BM_BareClientSettingsRead(benchmark::State& aState) {
    if (!Service().Running) return aState.SkipWithError("corvane did not start");
    TBareClient client;
    if (!client.Connect()) return aState.SkipWithError("no connection");
    uint64_t asked = 0;
    for (auto _ : aState) {
        client.Node->Ask();
        client.Node->WaitAnswers(++asked);
    }
}

} // namespace

BENCHMARK(BM_LibrarySettingsRead)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareClientSettingsRead)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
