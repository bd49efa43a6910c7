// The real corvane for benchmarks: started on a fresh root as the service manager starts it, and
// a bare protocol client (a client router with one settings node) whose GSET is the smallest
// round trip the service answers.
#pragma once

#include "bench/support/switches.h"
#include "bench/support/wakecount.h"
#include "foundation/testing/waituntil.h"
#include "platform/service.h"
#include "service/protocol/handshake.h"
#include "service/protocol/namedpipes.h"
#include "service/protocol/protocolconstants.h"
#include "service/protocol/router.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace benchsupport {

using namespace std::chrono_literals;

// The bare client: a client router with one node of the settings id that counts GSET answers.
class TSettingsNode : public service::TVQKDXCommandNode {
public:
    explicit TSettingsNode(service::TVQKDXCommandRouter* aRouter)
        : service::TVQKDXCommandNode("settings", service::MakeTag("SETT"), false, aRouter) {}
    void RecvCommand(service::TVQKDXCommand*) override {
        // In a chain, the answer asks the next question from where it was taken in, and the caller
        // hears only of the last one.
        const bool chained = fChainLeft.fetch_sub(1) > 1;
        if (chained) Ask();
        fAnswers.Add(!chained);
    }
    // As the client library's settings node: an answer is taken in on the socket's thread.
    bool TryRecvInline(service::TVQKDXCommand* aCommand) override {
        RecvCommand(aCommand);
        return true;
    }
    void Ask() {
        auto* packet = service::TVQKDXCommand::CreateEmpty();
        packet->SetDestNID(service::MakeTag("SETT"));
        SendEx(service::MakeTag("GSET"), packet);
        packet->_Release();
    }
    // aLength round trips, each asked by the previous one's answer callback.
    void AskChain(int aLength) {
        fChainLeft.store(aLength);
        Ask();
    }
    // As a host thread sleeps until an answer's callback wakes it.
    void WaitAnswers(uint64_t aCount) { fAnswers.WaitFor(uint32_t(aCount)); }
    // As a caller waits for its own answer: reading the connection itself while nobody else does.
    bool ReadAnswers(uint64_t aCount) {
        return Router()->WaitReading([&] { return fAnswers.Reached(uint32_t(aCount)); });
    }
    // As a host of the library waits for its settings to arrive: looking again and again, giving
    // the CPU away between looks.
    void PollAnswers(uint64_t aCount) {
        while (!fAnswers.Reached(uint32_t(aCount)))
            std::this_thread::yield();
    }

private:
    TWakeCount fAnswers;
    std::atomic<int> fChainLeft{0};
};

// A bare client connected and admitted as ready; null when the service did not admit it.
struct TBareClient {
    foundation::TThreadExPtr<service::TVQKDXCommandRouter> Router;
    std::unique_ptr<TSettingsNode> Node;
    std::atomic<int> Status{-1};

    // aBlockingReads: the client's socket thread sleeps in the receive as the service's do (the
    // client library's poll: it runs in its hosts' processes and takes none of their signals).
    bool Connect(bool aBlockingReads = false) {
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
        if (aBlockingReads && !pipe->Connection().EnableBlockingReads()) return false;
        Router->AddSocket(foundation::TThreadEx::Create<service::TVQKDXCommandSocket>(0u, std::move(pipe)));
        return foundation::testing::WaitUntil([&] { return Status.load() >= 0; }, 10s) &&
               Status.load() == service::scReady;
    }
    ~TBareClient() {
        Router.reset();
        Node.reset();
    }
};

// corvane on a fresh root, installed and started as the service manager starts it.
struct TService {
    // CORVANE_BENCH_PROGRAM names another build of the service (an earlier one beside this, or
    // this one under a profiler); the one built with the benchmark otherwise.
    static std::string Program() {
        const char* other = std::getenv("CORVANE_BENCH_PROGRAM");
        return other && *other ? other : CORVANE_PROGRAM;
    }
    std::string Root;
    bool Running = false;
    int Pid = 0;
    bool Keep = false;
    TService() : TService(std::string()) {}
    // On aRoot when given, which then outlives the service (a catalogue started again).
    explicit TService(const std::string& aRoot) {
        char root[] = "/tmp/corvane-bench-XXXXXX";
        Keep = !aRoot.empty();
        Root = Keep ? aRoot : std::string(mkdtemp(root));
        setenv("CORVANE_ROOT", Root.c_str(), 1);
        std::string error;
        Running =
            (platform::ServiceInstalled("VQkdx") ||
             platform::InstallService({"VQkdx", "Corvane", Program(), platform::sstDemand}, error)) &&
            platform::StartServiceProcess("VQkdx", error, &Pid) &&
            foundation::testing::WaitUntil(
                [] { return platform::QueryServiceState("VQkdx") == platform::svsRunning; },
                std::chrono::seconds(30)) &&
            foundation::testing::WaitUntil([] { return TBareClient().Connect(); }, std::chrono::seconds(30));
        // A service on a root of the caller's is timed as it starts (a first search beside its
        // start-up work); a fresh root's is not.
        if (Running && !Keep) Settle();
    }
    // A fresh root's service first catalogues the machine's fonts: whatever ran first would be timed
    // beside that work and the others after it. Waits until a quarter second passes in which the
    // service used under 2% of a CPU (two minutes at most).
    void Settle() const {
        const auto limit = std::chrono::steady_clock::now() + 120s;
        double before = ProcessCpuUs(Pid);
        while (std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(250ms);
            const double now = ProcessCpuUs(Pid);
            if (now - before < 5000) return;
            before = now;
        }
    }
    ~TService() {
        std::string error;
        platform::ControlServiceProcess("VQkdx", false, error);
        foundation::testing::WaitUntil(
            [] { return platform::QueryServiceState("VQkdx") == platform::svsStopped; },
            std::chrono::seconds(30));
        std::error_code ignored;
        if (!Keep) std::filesystem::remove_all(Root, ignored);
    }
};

// Repetitions of a round-trip benchmark and its peers: CORVANE_BENCH_REPETITIONS when set, else 5.
// The ratios vary between runs on a shared machine and want many interleaved repetitions
// (--benchmark_enable_random_interleaving=true).
inline int RoundTripRepetitions() {
    const char* value = std::getenv("CORVANE_BENCH_REPETITIONS");
    const int count = value ? std::atoi(value) : 0;
    return count > 0 ? count : 5;
}

inline TService& Service() {
    static TService service;
    return service;
}

// How a caller waits for its answer: reading the connection itself (the router's WaitReading),
// asleep until the socket's thread hands the answer over and wakes it, or looking at the answer
// count until it has grown, as a host of the library polls its settings.
enum TAnswerWait { awRead, awHandedOff, awPolled };

// GSET round trips through a bare client. With aChain 0, one per iteration, each waited for by the
// caller as aWait says. Otherwise each iteration
// is a chain of aChain trips, each asked from the previous answer's callback on the socket's thread (how the
// library's asynchronous requests reach their answers), reported per trip; the caller waits once per chain,
// asleep.
// aBlockingClient: the client's socket thread sleeps in the receive (TBareClient::Connect).
template <class TState>
void BareSettingsRoundTrips(TState& aState, int aChain = 0, TAnswerWait aWait = awRead,
                            bool aBlockingClient = false) {
    if (!Service().Running) return aState.SkipWithError("corvane did not start");
    TBareClient client;
    if (!client.Connect(aBlockingClient)) return aState.SkipWithError("no connection");
    uint64_t asked = 0;
    const uint64_t clientBefore = ContextSwitches(), serviceBefore = ContextSwitches(Service().Pid);
    const double clientCpuBefore = ProcessCpuUs(), serviceCpuBefore = ProcessCpuUs(Service().Pid);
    for (auto _ : aState) {
        if (aChain == 0) {
            client.Node->Ask();
            ++asked;
            if (aWait == awPolled) {
                client.Node->PollAnswers(asked);
            } else if (aWait == awHandedOff) {
                client.Node->WaitAnswers(asked);
            } else if (!client.Node->ReadAnswers(asked)) {
                aState.SkipWithError("the connection ended");
                break;
            }
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        client.Node->AskChain(aChain);
        client.Node->WaitAnswers(asked += uint64_t(aChain));
        aState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / aChain);
    }
    if (asked == 0) return;
    aState.counters["client_switches"] = double(ContextSwitches() - clientBefore) / double(asked);
    aState.counters["service_switches"] =
        double(ContextSwitches(Service().Pid) - serviceBefore) / double(asked);
    aState.counters["client_cpu_us"] = (ProcessCpuUs() - clientCpuBefore) / double(asked);
    aState.counters["service_cpu_us"] = (ProcessCpuUs(Service().Pid) - serviceCpuBefore) / double(asked);
}

} // namespace benchsupport
