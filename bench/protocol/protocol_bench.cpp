// Round trips and bulk transfer through the pipe, routers and nodes, each beside a bare Unix-socket
// exchange of the same shape on the same machine. A round trip is measured with nodes that hand each
// packet to a router worker and with nodes that answer on the thread that read it (as the service's
// short nodes do), and answered so with the caller reading its answer itself; each reports the
// context switches per trip of the whole process (both routers, or both ends of the bare pair).
#include "bench/support/switches.h"
#include "bench/support/wakecount.h"
#include "service/protocol/router.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace service;

namespace {

constexpr uint32_t kSmall = 64;
constexpr uint32_t kBulk = 16u << 20;

class TNode : public TVQKDXCommandNode {
public:
    using TVQKDXCommandNode::TVQKDXCommandNode;
    std::function<void(TVQKDXCommandNode*, TVQKDXCommand*)> OnRecv;
    void RecvCommand(TVQKDXCommand* aCommand) override { OnRecv(this, aCommand); }
    bool AtOnce = false;
    bool TryRecvInline(TVQKDXCommand* aCommand) override {
        if (!AtOnce) return false;
        OnRecv(this, aCommand);
        return true;
    }
};

// A service router with an echo node and a sink node, a client router with an asking node.
struct TRig {
    std::string Root;
    foundation::TThreadExPtr<TVQKDXCommandRouter> Service, Client;
    foundation::TThreadExPtr<TVQKDXCommandSocketServer> Server;
    std::unique_ptr<TNode> Echo, Sink, Asker;
    // Counts answers; the benchmark waits for each.
    benchsupport::TWakeCount Answers;
    std::mutex ReadyLock;
    std::condition_variable ReadyCond;
    bool Ready = false;

    explicit TRig(bool aAtOnce = false) {
        char tmpl[] = "/tmp/corvane-bench-XXXXXX";
        Root = mkdtemp(tmpl);
        setenv("CORVANE_ROOT", Root.c_str(), 1);
        TVQKDXCommandSocketHandshake::SetLibIdent(
            MakeIdentInfo("KDXL", {1, 0, 0, 0}, "Bench", kClientLibraryIdentGUID));
        TVQKDXCommandSocketHandshake::SetAppIdent(MakeIdentInfo("KDXP", {1, 0, 0, 0}, "Bench", TVQKDXGuid{}));
        Service = foundation::TThreadEx::Create<TVQKDXCommandRouter>(true, 4u, 0);
        Service->SetOnCanAcceptSocket(
            [](TVQKDXCommandSocket*, uint32_t& aCode, std::string&, TVQKDXErrorCode&, bool& aAccept) {
                aCode = scReady;
                aAccept = true;
            });
        Echo = std::make_unique<TNode>("Echo", MakeTag("ECHO"), true, Service.get());
        Echo->OnRecv = [](TVQKDXCommandNode* aNode, TVQKDXCommand* aCmd) {
            TManagedRef<TVQKDXCommand> reply = TManagedRef<TVQKDXCommand>::Adopt(
                TVQKDXCommand::CreateCopyBuffer(aCmd->Data(), aCmd->DataSize()));
            aNode->Reply(MakeTag("ANSW"), aCmd, reply.get());
        };
        Sink = std::make_unique<TNode>("Sink", MakeTag("SINK"), true, Service.get());
        Sink->OnRecv = [](TVQKDXCommandNode* aNode, TVQKDXCommand* aCmd) {
            TManagedRef<TVQKDXCommand> ack = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::CreateEmpty());
            aNode->Reply(MakeTag("ACKN"), aCmd, ack.get());
        };
        Server = foundation::TThreadEx::Create<TVQKDXCommandSocketServer>("bench");
        Server->SetOnConnect([this](TVQKDXCommandSocketServer*, TVQKDXCommandSocketPtr aSocket) {
            Service->AddSocket(std::move(aSocket));
        });
        Server->Start();
        Client = foundation::TThreadEx::Create<TVQKDXCommandRouter>(false, 4u, 0);
        Client->SetOnRouterStatus([this](TVQKDXStatusCode aStatus, TVQKDXErrorCode, const std::string&) {
            std::lock_guard g(ReadyLock);
            Ready = aStatus == scReady;
            ReadyCond.notify_all();
        });
        Asker = std::make_unique<TNode>("Asker", MakeTag("ASKR"), false, Client.get());
        Asker->OnRecv = [this](TVQKDXCommandNode*, TVQKDXCommand*) { Answers.Add(); };
        Echo->AtOnce = Asker->AtOnce = aAtOnce;
        auto pipe = std::make_unique<TNamedPipeClientSocket>();
        while (!pipe->Connect("bench"))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Client->AddSocket(foundation::TThreadEx::Create<TVQKDXCommandSocket>(0u, std::move(pipe)));
        std::unique_lock g(ReadyLock);
        ReadyCond.wait(g, [&] { return Ready; });
    }
    ~TRig() {
        Asker.reset();
        Client.reset();
        Server.reset();
        Echo.reset();
        Sink.reset();
        Service.reset();
        std::filesystem::remove_all(Root);
    }
    void Ask(uint32_t aDest, uint32_t aSize) {
        TManagedRef<TVQKDXCommand> cmd = TManagedRef<TVQKDXCommand>::Adopt(TVQKDXCommand::Create(aSize));
        cmd->SetDestNID(aDest);
        Asker->SendEx(MakeTag("ASKS"), cmd.get());
    }
};

// With aCallerReads the caller reads its answer off the connection itself (the client router's
// WaitReading) instead of sleeping until the client's socket thread hands it over.
void RoundTrips(benchmark::State& state, bool aAtOnce, bool aCallerReads = false) {
    TRig rig(aAtOnce);
    uint64_t sent = 0;
    const uint64_t before = benchsupport::ContextSwitches();
    for (auto _ : state) {
        rig.Ask(MakeTag("ECHO"), kSmall);
        const uint32_t mark = uint32_t(++sent);
        if (!aCallerReads) {
            rig.Answers.WaitFor(mark);
        } else if (!rig.Client->WaitReading([&] { return rig.Answers.Reached(mark); })) {
            state.SkipWithError("the connection ended");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(sent));
    if (sent) state.counters["switches"] = double(benchsupport::ContextSwitches() - before) / double(sent);
}

void BM_RouterRoundTrip(benchmark::State& state) {
    RoundTrips(state, false);
}
BENCHMARK(BM_RouterRoundTrip)->UseRealTime();

void BM_RouterRoundTripAnsweredAtOnce(benchmark::State& state) {
    RoundTrips(state, true);
}
BENCHMARK(BM_RouterRoundTripAnsweredAtOnce)->UseRealTime();

void BM_RouterRoundTripAnsweredAtOnceCallerReads(benchmark::State& state) {
    RoundTrips(state, true, true);
}
BENCHMARK(BM_RouterRoundTripAnsweredAtOnceCallerReads)->UseRealTime();

void BM_RouterTransfer16MiB(benchmark::State& state) {
    TRig rig;
    uint64_t sent = 0;
    for (auto _ : state) {
        rig.Ask(MakeTag("SINK"), kBulk);
        rig.Answers.WaitFor(uint32_t(++sent));
    }
    state.SetBytesProcessed(int64_t(sent) * kBulk);
}
BENCHMARK(BM_RouterTransfer16MiB)->UseRealTime();

// The same shapes over a bare socket pair: a peer thread answers each message.
void BarePingPong(benchmark::State& state, size_t aRequest, size_t aAnswer) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    std::thread peer([&] {
        std::vector<char> in(aRequest), out(aAnswer);
        for (;;) {
            size_t got = 0;
            while (got < aRequest) {
                ssize_t n = ::recv(fds[1], in.data() + got, aRequest - got, 0);
                if (n <= 0) return;
                got += size_t(n);
            }
            if (::send(fds[1], out.data(), aAnswer, MSG_NOSIGNAL) != ssize_t(aAnswer)) return;
        }
    });
    std::vector<char> request(aRequest), answer(aAnswer);
    const uint64_t before = benchsupport::ContextSwitches();
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < aRequest) {
            ssize_t n = ::send(fds[0], request.data() + sent, aRequest - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        size_t got = 0;
        while (got < aAnswer) {
            ssize_t n = ::recv(fds[0], answer.data() + got, aAnswer - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
    }
    if (state.iterations())
        state.counters["switches"] =
            double(benchsupport::ContextSwitches() - before) / double(state.iterations());
    ::shutdown(fds[0], SHUT_RDWR);
    peer.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

void BM_BareSocketPingPong(benchmark::State& state) {
    BarePingPong(state, kSmall + 72, kSmall + 72);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

void BM_BareSocketTransfer16MiB(benchmark::State& state) {
    BarePingPong(state, kBulk + 72, 72);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBulk);
}
BENCHMARK(BM_BareSocketTransfer16MiB)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
