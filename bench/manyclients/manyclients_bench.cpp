// Many clients asking views at once: the real corvane with 120 catalogued fonts, 1, 20 and 200
// protocol clients each asking one view request at a time (list, compile, resource-error view,
// named view, view source, with rising ids, a new connection every 40 requests), every answer
// waited for; beside a bare socket echo server under the same load (as many clients, the same
// request bytes, one request at a time, a new connection every 40 requests). Counters: answered
// requests per second, the answer time's median and 99th percentile in ms, and the requests that
// went unanswered within 15 s (none may).
//
// The service's figure is bounded by its view pool (four workers) and by the compilations, which
// save the view and so take the views database's write turn alone; the echo server's by the
// machine's wake-ups. Each run lasts CORVANE_BENCH_SECONDS (default 5).
#include "service/nodes/testing/serviceprocess.h"
#include "service/nodes/testing/viewload.h"
#include "service/nodes/testing/viewloadcatalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using service::testing::TViewLoadResult;

namespace {

// Puts the same request load on the real service and on a local echo server, and reports both
// through the same counters. The service is started and given its fonts once, then shared by the
// runs with different client counts; the echo server is made anew for each run. In the echo load
// each client thread keeps its own tally, and the tallies are merged after all threads have been
// joined. A run is one benchmark iteration that lasts a fixed time, so the counters carry the
// result, not the time per iteration.
std::chrono::milliseconds RunLength() {
    const char* value = std::getenv("CORVANE_BENCH_SECONDS");
    const int seconds = value ? std::atoi(value) : 0;
    // An unset variable, text that is no number, zero and a negative value all end up as 5
    // seconds.
    return std::chrono::seconds(seconds > 0 ? seconds : 5);
}

// The running service with its fonts catalogued. The constructor does not throw on a failed start
// or a timeout: it leaves Ready false and the reason in Error, which the benchmark shows when it
// skips.
struct TCatalogued {
    service::testing::TServiceProcess Service;
    bool Ready = false;
    std::string Error;
    TCatalogued() {
        if (!Service.Start(CORVANE_PROGRAM, Error)) return;
        service::testing::TViewLoadCatalogue catalogue(Service.Root());
        const int fonts = catalogue.AddFonts(120);
        Ready = fonts > 0 && catalogue.WaitUntilCatalogued(fonts, 300s);
        if (!Ready) Error = "the fonts were not catalogued: " + catalogue.State();
    }
};

// Built on the first call, so a run filtered to the echo server alone never starts the service.
// Cataloguing is paid for once, outside the timed loop.
TCatalogued& Catalogued() {
    static TCatalogued catalogued;
    return catalogued;
}

// The rate divides by the measured length of the run, not the requested one, as the last answers
// may arrive after the deadline.
void Report(benchmark::State& aState, const TViewLoadResult& aResult) {
    aState.counters["requests_per_s"] = double(aResult.Answered) / aResult.Seconds;
    aState.counters["answer_ms_median"] = aResult.Percentile(0.5);
    aState.counters["answer_ms_p99"] = aResult.Percentile(0.99);
    aState.counters["unanswered"] = double(aResult.Unanswered);
    aState.counters["failed_connections"] = double(aResult.ConnectFailures);
}

void BM_ServiceViewRequests(benchmark::State& aState) {
    TCatalogued& catalogued = Catalogued();
    if (!catalogued.Ready) return aState.SkipWithError(catalogued.Error.c_str());
    service::testing::TViewLoadOptions options;
    options.Clients = int(aState.range(0));
    options.Duration = RunLength();
    TViewLoadResult result;
    for (auto _ : aState)
        result = service::testing::RunViewLoad(options);
    Report(aState, result);
    // Comes after Report, so a run with unanswered requests is marked as failed.
    if (result.Unanswered > 0) aState.SkipWithError(result.Summary().c_str());
}

// The peer: one thread per connection reads a length-prefixed message and writes it back.
class TEchoServer {
public:
    TEchoServer() {
        // An array and not a pointer to the literal, since mkdtemp writes the folder's name over
        // the X's.
        char folder[] = "/tmp/echo-bench-XXXXXX";
        if (!mkdtemp(folder)) return;
        fFolder = folder;
        fPath = fFolder + "/echo";
        fListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = Address();
        if (fListener < 0 || bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fListener, 1024) != 0)
            return;
        // The thread starts only when every step before it has succeeded, which is why Listening()
        // can go by whether it is joinable.
        fAcceptor = std::thread([this] { Accept(); });
    }
    ~TEchoServer() {
        // The order matters. The flag is set before shutdown wakes the blocked accept4, so that
        // Accept sees it and returns. Only after the join can no new connection be counted, and
        // the wait for fLive then keeps the object alive for the detached threads that still use
        // it. That wait ends once the clients have closed their connections. The descriptor is
        // closed last, so its number cannot be reused while the acceptor may still use it.
        fStop = true;
        if (fListener >= 0) shutdown(fListener, SHUT_RDWR);
        if (fAcceptor.joinable()) fAcceptor.join();
        while (fLive.load() > 0)
            std::this_thread::sleep_for(1ms);
        if (fListener >= 0) close(fListener);
        if (!fFolder.empty()) {
            unlink(fPath.c_str());
            rmdir(fFolder.c_str());
        }
    }
    bool Listening() const { return fAcceptor.joinable(); }
    sockaddr_un Address() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the field, which was zeroed above, so the path stays terminated even
        // when it is cut.
        std::strncpy(address.sun_path, fPath.c_str(), sizeof address.sun_path - 1);
        return address;
    }

private:
    void Accept() {
        while (!fStop) {
            const int connection = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (fStop) return;
                continue;
            }
            // Counted before the thread exists: counted inside it, the destructor could see 0
            // while a thread was still about to start.
            ++fLive;
            std::thread([this, connection] {
                Serve(connection);
                close(connection);
                // The thread's last use of the object; after it the destructor may go on.
                --fLive;
            }).detach();
        }
    }
    // Echoes until the client closes or an error occurs, then leaves closing the connection to the
    // caller. The length is 4 bytes in the machine's own byte order, as both ends are on one
    // machine.
    static void Serve(int aConnection) {
        std::vector<char> message;
        for (;;) {
            uint32_t length = 0;
            if (!ReadAll(aConnection, &length, 4)) return;
            message.resize(length);
            if (!ReadAll(aConnection, message.data(), length)) return;
            if (!WriteAll(aConnection, &length, 4) || !WriteAll(aConnection, message.data(), length)) return;
        }
    }

public:
    // A stream socket may deliver a message in pieces: 10 bytes can come as 6 and then 4, so the
    // loop goes on until the full size is in. The peer closing early counts as failure, and a size
    // of 0 succeeds without reading.
    static bool ReadAll(int aFd, void* aData, size_t aSize) {
        auto* at = static_cast<char*>(aData);
        while (aSize > 0) {
            const ssize_t got = read(aFd, at, aSize);
            if (got <= 0) return false;
            at += got;
            aSize -= size_t(got);
        }
        return true;
    }
    static bool WriteAll(int aFd, const void* aData, size_t aSize) {
        const auto* at = static_cast<const char*>(aData);
        while (aSize > 0) {
            // MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE
            // would end the whole benchmark.
            const ssize_t put = send(aFd, at, aSize, MSG_NOSIGNAL);
            if (put <= 0) return false;
            at += put;
            aSize -= size_t(put);
        }
        return true;
    }

private:
    std::string fFolder, fPath;
    int fListener = -1;
    std::thread fAcceptor;
    std::atomic<bool> fStop{false};
    std::atomic<int> fLive{0};
};

// The same clients against the echo server: each waits for its echo before the next request.
TViewLoadResult RunEchoLoad(const TEchoServer& aServer, int aClients, std::chrono::milliseconds aDuration) {
    using TClock = std::chrono::steady_clock;
    // Sized before the threads start, so the elements never move and each thread can write its own
    // without a lock.
    std::vector<TViewLoadResult> tallies(static_cast<size_t>(aClients));
    const auto start = TClock::now(), end = start + aDuration;
    std::vector<std::thread> threads;
    for (int c = 0; c < aClients; ++c)
        threads.emplace_back([&, c] {
            TViewLoadResult& r = tallies[size_t(c)];
            int connection = -1, onConnection = 0;
            int32_t id = 0;
            uint64_t asked = 0;
            std::vector<char> answer;
            while (TClock::now() < end) {
                // Requests 1 to 40 use one connection and the 41st opens the next. The negative
                // case covers the first request and the one after a failure.
                if (connection < 0 || onConnection == 40) {
                    if (connection >= 0) close(connection);
                    connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_un address = aServer.Address();
                    if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                        0) {
                        close(connection);
                        connection = -1;
                        ++r.ConnectFailures;
                        // A pause keeps a client that cannot connect from spinning. Nothing was
                        // asked yet, so the attempt counts as a connection failure and not as a
                        // sent request.
                        std::this_thread::sleep_for(50ms);
                        continue;
                    }
                    onConnection = 0;
                    // Ids start again at 1 on a new connection, while asked runs on, so the cycle
                    // of request kinds is not cut short.
                    id = 0;
                }
                // Adding the client's number shifts the cycle: client 0 starts with kind 0 and
                // client 1 with kind 1, so the clients do not all ask the same thing in step.
                std::string tag, payload;
                service::testing::ViewLoadRequest(
                    int((uint64_t(c) + asked++) % service::testing::kViewLoadKinds), ++id, c, tag, payload);
                payload = tag + payload;
                const uint32_t length = uint32_t(payload.size());
                // Taken after connecting, so the answer times leave out the cost of a new
                // connection, though it does count in the run's length.
                const auto asking = TClock::now();
                ++r.Sent;
                answer.resize(length);
                uint32_t back = 0;
                // The returned length is checked before the body is read, because the answer
                // buffer holds exactly the length that was sent.
                if (TEchoServer::WriteAll(connection, &length, 4) &&
                    TEchoServer::WriteAll(connection, payload.data(), length) &&
                    TEchoServer::ReadAll(connection, &back, 4) && back == length &&
                    TEchoServer::ReadAll(connection, answer.data(), length)) {
                    ++r.Answered;
                    r.AnswerMs.push_back(
                        std::chrono::duration<double, std::milli>(TClock::now() - asking).count());
                } else {
                    ++r.Unanswered;
                    // After a partial exchange the position in the stream is unknown, so the
                    // connection is dropped and the next pass opens another.
                    close(connection);
                    connection = -1;
                }
                ++onConnection;
            }
            if (connection >= 0) close(connection);
        });
    for (std::thread& thread : threads)
        thread.join();
    TViewLoadResult total;
    total.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    for (const TViewLoadResult& r : tallies) {
        total.Sent += r.Sent;
        total.Answered += r.Answered;
        total.Unanswered += r.Unanswered;
        total.ConnectFailures += r.ConnectFailures;
        total.AnswerMs.insert(total.AnswerMs.end(), r.AnswerMs.begin(), r.AnswerMs.end());
    }
    // The merged times stand client by client; sorting puts them in one ascending order for the
    // percentiles.
    std::sort(total.AnswerMs.begin(), total.AnswerMs.end());
    return total;
}

void BM_BareEchoServer(benchmark::State& aState) {
    // Outlives the load, whose threads close their connections before they are joined, so the
    // destructor's wait can end.
    TEchoServer server;
    if (!server.Listening()) return aState.SkipWithError("the echo server did not start");
    TViewLoadResult result;
    for (auto _ : aState)
        result = RunEchoLoad(server, int(aState.range(0)), RunLength());
    Report(aState, result);
}

} // namespace

// One iteration each, as a single one already lasts the whole run length.
BENCHMARK(BM_ServiceViewRequests)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_BareEchoServer)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
