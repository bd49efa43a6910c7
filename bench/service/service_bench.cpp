// The real corvane, each figure beside its peer in the same run:
// - a small request and its answer (GSET through a bare protocol client), waited for by the caller
//   (reading the answer off the connection itself, and asleep while the client's socket thread
//   reads it and hands it over) and chained from answer callback to the next request (and both
//   again with the client's socket thread asleep in the receive, as the service's are), beside a
//   bare SEQPACKET socket ping-pong of the same size between two threads, and the bare pair in the
//   trip's own shapes (a stream socket, the answering side asleep in the receive, the caller's
//   reading thread polling, the answer handed to a waiting caller);
// - the service's resident memory after it catalogued every font under /usr/share/fonts (added as
//   a library entry) and sat idle for 30 s, then right after a 1,000-id summary and once that
//   summary is done with, with the summary's time and its peak (whole, anonymous, file-backed);
// - the start of corvane on a 100,000-font catalogue.
// The headline, printed last: the waited-for and the chained trip each against the bare stream pair
// (the same socket kind and sizes, the caller reading the answer itself), medians of the runs.
// The memory run goes first: the round trips are then measured on an idle service.
//
// Round trips on a shared virtual machine: a wake-up on another CPU goes through the hypervisor
// and costs 10-180 us depending on the host, which swamps both sides alike; compare medians of many
// interleaved repetitions (`CORVANE_BENCH_REPETITIONS=15 service_bench
// --benchmark_filter='RoundTrip|PingPong' --benchmark_enable_random_interleaving=true`). Pinned to
// one CPU (`taskset -c N` before it; the service inherits the pin) every wake-up is a local switch,
// and the figures compare the work each side does.
//
// The bare pair's fast mode (10-20 us unpinned) is that case reached by itself: on a busy machine
// the scheduler finds no idle CPU for the woken thread and queues it on the waker's, so both
// threads of the pair run on one CPU and each wake-up is local (4-8 us from wake to run, against
// 29-34 us across CPUs here). A trip of three threads in two processes keeps waking some across.
#include "bench/support/headline.h"
#include "bench/support/realservice.h"

#include "foundation/cardinallist.h"
#include "foundation/testing/waituntil.h"
#include "platform/pipe.h"
#include "platform/system.h"
#include "service/db/loader.h"
#include "service/db/serialization.h"
#include "service/db/sqlite3.h"
#include "service/nodes/testing/summaryrequest.h"
#include "service/nodes/testing/testclient.h"
#include "service/payloads/fontsummary.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace benchsupport;
using namespace std::chrono_literals;

namespace {

constexpr size_t kSmall = 64;

// The caller reads its answer off the connection itself.
void BM_ServiceSmallRoundTrip(benchmark::State& aState) {
    BareSettingsRoundTrips(aState);
}

// The caller asleep until the client's socket thread has read the answer and wakes it.
void BM_ServiceSmallRoundTripHandedOff(benchmark::State& aState) {
    BareSettingsRoundTrips(aState, 0, awHandedOff);
}

// The library's own round trip: a request to its answer's callback, the next request asked there.
void BM_ServiceSmallRoundTripChained(benchmark::State& aState) {
    BareSettingsRoundTrips(aState, 100);
}

// Both trips with the client's socket thread asleep in the receive too, as the service's are.
void BM_ServiceSmallRoundTripBlockingClient(benchmark::State& aState) {
    BareSettingsRoundTrips(aState, 0, awRead, true);
}
void BM_ServiceSmallRoundTripChainedBlockingClient(benchmark::State& aState) {
    BareSettingsRoundTrips(aState, 100, awRead, true);
}

void BM_BareSeqPacketPingPong(benchmark::State& aState) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return aState.SkipWithError("socketpair failed");
    std::thread peer([&] {
        char buffer[kSmall];
        for (;;) {
            ssize_t n = ::recv(fds[1], buffer, sizeof buffer, 0);
            if (n <= 0 || ::send(fds[1], buffer, size_t(n), MSG_NOSIGNAL) != n) return;
        }
    });
    char request[kSmall] = {}, answer[kSmall];
    const uint64_t before = ContextSwitches();
    const double cpuBefore = ProcessCpuUs();
    for (auto _ : aState) {
        if (::send(fds[0], request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request) ||
            ::recv(fds[0], answer, sizeof answer, 0) <= 0) {
            aState.SkipWithError("ping-pong failed");
            break;
        }
    }
    aState.counters["client_switches"] = double(ContextSwitches() - before) / double(aState.iterations());
    aState.counters["client_cpu_us"] = (ProcessCpuUs() - cpuBefore) / double(aState.iterations());
    ::shutdown(fds[0], SHUT_RDWR);
    peer.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

// The bare pair in the shapes of the service's trip, each beside the bare ping-pong in one run, so
// that the gap is seen part by part: over a stream socket with the trip's sizes (a 72-byte request,
// a 130-byte answer); a polled reading thread first waits as a polling protocol socket thread does
// (on the socket and a wake-up, with a time-out) and then reads, the others sleep in the receive as
// the service's socket threads do (aServerPolled: the answering side, aClientPolled: the caller's
// side); with aHandOff a reading thread on the caller's side takes the answer and wakes the caller,
// as the client's socket thread wakes a waiting caller (both through the same count).
void BareStreamPingPong(benchmark::State& aState, bool aServerPolled, bool aClientPolled, bool aHandOff) {
    constexpr size_t kRequest = 72, kAnswer = 130;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return aState.SkipWithError("socketpair failed");
    platform::TPipeWakeup wakeup;
    // Whole messages of aSize bytes; false once the other end has gone.
    auto receive = [&](int aFd, char* aBuffer, size_t aSize) {
        const bool polled = aFd == fds[1] ? aServerPolled : aClientPolled;
        for (size_t got = 0; got < aSize;) {
            if (polled) {
                platform::TPipeWaitResult r = platform::PipeWait(aFd, true, false, wakeup, 1000);
                if (r.HangUp && !r.Readable) return false;
                if (!r.Readable) continue;
            }
            ssize_t n = ::recv(aFd, aBuffer + got, aSize - got, 0);
            if (n <= 0) return false;
            got += size_t(n);
        }
        return true;
    };
    std::thread peer([&] {
        char in[kRequest], out[kAnswer] = {};
        while (receive(fds[1], in, kRequest))
            if (::send(fds[1], out, kAnswer, MSG_NOSIGNAL) != ssize_t(kAnswer)) return;
    });
    TWakeCount answers;
    std::thread reader;
    if (aHandOff)
        reader = std::thread([&] {
            char in[kAnswer];
            while (receive(fds[0], in, kAnswer))
                answers.Add();
        });
    char request[kRequest] = {}, answer[kAnswer];
    uint64_t asked = 0;
    const uint64_t before = ContextSwitches();
    const double cpuBefore = ProcessCpuUs();
    for (auto _ : aState) {
        if (::send(fds[0], request, kRequest, MSG_NOSIGNAL) != ssize_t(kRequest)) {
            aState.SkipWithError("ping-pong failed");
            break;
        }
        ++asked;
        if (aHandOff) {
            answers.WaitFor(uint32_t(asked));
        } else if (!receive(fds[0], answer, kAnswer)) {
            aState.SkipWithError("ping-pong failed");
            break;
        }
    }
    if (asked) {
        aState.counters["client_switches"] = double(ContextSwitches() - before) / double(asked);
        aState.counters["client_cpu_us"] = (ProcessCpuUs() - cpuBefore) / double(asked);
    }
    ::shutdown(fds[0], SHUT_RDWR);
    peer.join();
    if (reader.joinable()) reader.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

void BM_BareStreamPingPong(benchmark::State& aState) {
    BareStreamPingPong(aState, false, false, false);
}

// What polling costs: both reading threads wait first and then read.
void BM_BareStreamPingPongPolled(benchmark::State& aState) {
    BareStreamPingPong(aState, true, true, false);
}

// The chained trip's shape: the service's side sleeps in the receive, the client's socket thread
// polls.
void BM_BareStreamPingPongClientPolled(benchmark::State& aState) {
    BareStreamPingPong(aState, false, true, false);
}

// The waited-for trip's shape: as the chained one, and the answer handed to the waiting caller.
void BM_BareStreamPingPongHandedOff(benchmark::State& aState) {
    BareStreamPingPong(aState, false, true, true);
}

// The same with both sides polled, as the service's socket threads waited before.
void BM_BareStreamPingPongHandedOffPolled(benchmark::State& aState) {
    BareStreamPingPong(aState, true, true, true);
}

// A large reply through the pipe layer in the shapes of the service's and the library's socket
// threads, beside the bare socket moving the same bytes: the "All fonts" reply is one message of
// 37 MB at 100,000 fonts and 371 MB at a million. The sending side writes what the socket takes
// and waits for room, as a socket thread pumps a write; the receiving side waits on the socket and
// a wake-up and reads what has come, as the library's socket thread does, until the message is
// whole and taken. The bare pair sends the message with one blocking send and receives it with
// one blocking receive into a block of its full size: the two copies through the kernel and
// nothing else. Counters: the receiver's waits per MB, and MB/s.
void LargeMessage(benchmark::State& aState, bool aBare) {
    // As the service and the desktop program set their allocators up at start.
    platform::LimitRetainedMemory();
    const size_t size = size_t(aState.range(0)) << 20;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return aState.SkipWithError("socketpair failed");
    std::vector<unsigned char> message(size);
    for (size_t i = 0; i < size; i += 4096)
        message[i] = static_cast<unsigned char>(i >> 12);
    platform::TPipeConnection sender, receiver;
    if (!aBare) {
        sender.Adopt(fds[0]);
        receiver.Adopt(fds[1]);
    }
    platform::TPipeWakeup wakeup;
    std::atomic<int> round{0};
    std::atomic<bool> stop{false}, failed{false};
    std::thread writer([&] {
        for (int done = 0;;) {
            while (round.load() == done && !stop.load())
                std::this_thread::yield();
            if (stop.load()) return;
            ++done;
            if (aBare) {
                const uint32_t length = uint32_t(size);
                if (::send(fds[0], &length, 4, MSG_NOSIGNAL) != 4 ||
                    ::send(fds[0], message.data(), size, MSG_NOSIGNAL) != ssize_t(size))
                    failed = true;
                continue;
            }
            if (!sender.BeginWrite(message.data(), size)) {
                failed = true;
                continue;
            }
            for (;;) {
                const platform::TPipeConnection::TProgress p = sender.WriteSome();
                if (p == platform::TPipeConnection::prDone) break;
                if (p != platform::TPipeConnection::prPending) {
                    failed = true;
                    break;
                }
                platform::PipeWait(sender.Fd(), false, true, wakeup, 1000);
            }
        }
    });
    uint64_t waits = 0;
    std::vector<unsigned char> bareBlock(aBare ? size : 0);
    for (auto _ : aState) {
        round.fetch_add(1);
        if (aBare) {
            uint32_t length = 0;
            if (::recv(fds[1], &length, 4, MSG_WAITALL) != 4 ||
                ::recv(fds[1], bareBlock.data(), length, MSG_WAITALL) != ssize_t(length))
                failed = true;
        } else {
            for (;;) {
                const platform::TPipeConnection::TProgress p = receiver.ReadSome();
                if (p == platform::TPipeConnection::prDone) break;
                if (p != platform::TPipeConnection::prPending) {
                    failed = true;
                    break;
                }
                ++waits;
                platform::PipeWait(receiver.Fd(), true, false, wakeup, 1000);
            }
            size_t got = 0;
            void* block = receiver.TakeMessage(got);
            if (got != size) failed = true;
            std::free(block);
        }
        if (failed) break;
    }
    stop = true;
    writer.join();
    if (aBare) {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    if (failed) return aState.SkipWithError("the message did not arrive whole");
    const double megabytes = double(size) / double(1 << 20);
    aState.counters["waits_per_mb"] = double(waits) / double(aState.iterations()) / megabytes;
    aState.SetBytesProcessed(int64_t(aState.iterations()) * int64_t(size));
}

void BM_LargeMessageThroughPipe(benchmark::State& aState) {
    LargeMessage(aState, false);
}
void BM_BareLargeMessage(benchmark::State& aState) {
    LargeMessage(aState, true);
}

// One line of a process's status in MB (VmRSS, RssAnon, RssFile).
double StatusMB(int aPid, const std::string& aKey = "VmRSS:") {
    std::ifstream status("/proc/" + std::to_string(aPid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(aKey, 0) == 0) return std::stod(line.substr(aKey.size())) / 1024.0;
    return 0;
}

// Starts a new peak (VmHWM) from the present resident size.
void ResetPeak(int aPid) {
    std::ofstream("/proc/" + std::to_string(aPid) + "/clear_refs") << "5";
}

// Where the memory stands at a named moment: resident, its anonymous part and, when
// SERVICE_BENCH_PROBE names a command, that command run with the pid and the moment (a profiler
// or debugger looking at the service just then).
void Record(benchmark::State& aState, int aPid, const std::string& aMoment) {
    if (const char* probe = std::getenv("SERVICE_BENCH_PROBE"))
        if (std::system((std::string(probe) + " " + std::to_string(aPid) + " " + aMoment).c_str()) != 0)
            std::fprintf(stderr, "probe failed at %s\n", aMoment.c_str());
    aState.counters["rss_" + aMoment + "_mb"] = StatusMB(aPid);
    aState.counters["anon_" + aMoment + "_mb"] = StatusMB(aPid, "RssAnon:");
}

// The highest anonymous and file-backed resident sizes seen while it runs, sampled every
// millisecond: VmHWM tells the peak but not which kind of page made it.
class TPeakSampler {
public:
    explicit TPeakSampler(int aPid)
        : fThread([this, aPid] {
              while (!fStop) {
                  fAnon = std::max(fAnon.load(), StatusMB(aPid, "RssAnon:"));
                  fFile = std::max(fFile.load(), StatusMB(aPid, "RssFile:"));
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~TPeakSampler() { Stop(); }
    void Stop() {
        fStop = true;
        if (fThread.joinable()) fThread.join();
    }
    double Anon() const { return fAnon; }
    double File() const { return fFile; }

private:
    std::atomic<bool> fStop{false};
    std::atomic<double> fAnon{0}, fFile{0};
    std::thread fThread;
};

std::string FindFile(const std::string& aRoot, const std::string& aName) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(aRoot, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == aName) return it->path().string();
    return {};
}

// The catalogue's font ids, read beside the running service.
std::vector<uint32_t> FontIds(const std::string& aDatabase) {
    std::vector<uint32_t> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(aDatabase.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id FROM fonts ORDER BY id", -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                ids.push_back(uint32_t(sqlite3_column_int(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ids;
}

// The LIBM "ADD " grid of one library entry: id, path, flags, interval.
std::string EntryGrid(const std::string& aPath) {
    if (!service::EnsureSQLiteLoaded()) return {};
    service::TSQLite3Connection connection("Grid");
    if (!connection.Connect(":memory:")) return {};
    std::unique_ptr<service::TDBQuery> query(
        connection.NewPreparedQuery("SELECT 0 AS id, ? AS path, 3 AS flags, 0 AS interval"));
    query->BindText(aPath);
    std::unique_ptr<service::TDBResultSet> result = connection.NewResultSet();
    if (!query->Execute(result.get())) return {};
    std::string grid = service::TStringDBResultSet::Serialize(*result);
    result.reset();
    query.reset();
    connection.Disconnect();
    return grid;
}

void BM_ServiceMemory(benchmark::State& aState) {
    for (auto _ : aState) {
        TService& service = Service();
        if (!service.Running || service.Pid <= 0) return aState.SkipWithError("corvane did not start");
        service::testing::TTestClient client;
        if (!client.Connect(service::kServicePipeName)) return aState.SkipWithError("no connection");
        TPeakSampler indexing(service.Pid);
        client.Send("LIBM", "ADD ",
                    service::testing::TTestClient::RequestRecord(1, EntryGrid("/usr/share/fonts")));
        if (!client.WaitFor("LIBM", "LIST", 30000)) return aState.SkipWithError("library entry refused");
        // Done when the catalogue's count has held for 5 s.
        std::string database;
        if (!foundation::testing::WaitUntil(
                [&] { return !(database = FindFile(service.Root, "fonts.db3")).empty(); }, 60s))
            return aState.SkipWithError("no catalogue");
        size_t last = 0;
        auto steady = std::chrono::steady_clock::now();
        const auto start = steady;
        while (std::chrono::steady_clock::now() - steady < 5s &&
               std::chrono::steady_clock::now() - start < 600s) {
            const size_t count = FontIds(database).size();
            if (count != last || count == 0) steady = std::chrono::steady_clock::now();
            last = count;
            std::this_thread::sleep_for(250ms);
        }
        aState.counters["index_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - 5;
        aState.counters["fonts"] = double(last);
        Record(aState, service.Pid, "indexed");
        // The highest the service stood at from its start through the cataloguing, and of which kind.
        indexing.Stop();
        aState.counters["peak_indexing_mb"] = StatusMB(service.Pid, "VmHWM:");
        aState.counters["peak_anon_indexing_mb"] = indexing.Anon();
        aState.counters["peak_file_indexing_mb"] = indexing.File();
        std::this_thread::sleep_for(30s);
        Record(aState, service.Pid, "idle");

        std::vector<uint32_t> ids = FontIds(database);
        if (ids.empty()) return aState.SkipWithError("nothing catalogued");
        foundation::TCardinalList request;
        for (size_t i = 0; request.size() < 1000; ++i)
            request.push_back(ids[i % ids.size()]);
        service::TSummaryBlocks blocks = 0;
        for (int block = service::sbFontInfo; block <= service::sbResPath; ++block)
            if (block != service::sbResBlob) blocks |= service::BlockBit(service::TSummaryBlock(block));
        // A second summary shows whether what the first left is kept for good (tables read once)
        // or grows with every request.
        for (int round = 1; round <= 2; ++round) {
            ResetPeak(service.Pid);
            TPeakSampler sampler(service.Pid);
            const auto sent = std::chrono::steady_clock::now();
            client.Send("SGEN", "SREQ", service::testing::SummaryRequestRecord(round, blocks, request));
            auto reply = client.WaitFor("SGEN", "SRDY", 120000);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
            sampler.Stop();
            if (!reply) return aState.SkipWithError("no summary");
            const std::string suffix = round == 1 ? "" : "2";
            aState.counters["reply_summary" + suffix + "_mb"] = double(reply->Payload.size()) / (1 << 20);
            aState.counters["time_summary" + suffix + "_s"] = seconds;
            Record(aState, service.Pid, "summary" + suffix);
            aState.counters["peak_summary" + suffix + "_mb"] = StatusMB(service.Pid, "VmHWM:");
            aState.counters["peak_anon_summary" + suffix + "_mb"] = sampler.Anon();
            aState.counters["peak_file_summary" + suffix + "_mb"] = sampler.File();
            std::this_thread::sleep_for(10s);
            Record(aState, service.Pid, "after_summary" + suffix);
        }
        client.Disconnect();
    }
}

// The root of a service started once and stopped, its catalogue then filled with aCount generated
// fonts (scripts/make-catalogue). Kept under SERVICE_BENCH_CATALOGUES when that names a folder, so
// a 1,000,000-font catalogue is made once; otherwise made in a temporary root. Empty on failure.
std::string MadeCatalogue(int64_t aCount, bool& aKeep) {
    const char* kept = std::getenv("SERVICE_BENCH_CATALOGUES");
    aKeep = kept && *kept;
    std::string root;
    if (aKeep) {
        root = std::string(kept) + "/startup-" + std::to_string(aCount);
        if (std::filesystem::exists(root + "/.made")) return root;
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        std::filesystem::create_directories(root, ignored);
    } else {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        root = mkdtemp(pattern);
    }
    bool made = false;
    {
        TService first(root);
        std::string database;
        made = first.Running && foundation::testing::WaitUntil(
                                    [&] { return !(database = FindFile(root, "fonts.db3")).empty(); }, 60s);
        if (made) {
            std::string error;
            platform::ControlServiceProcess("VQkdx", false, error);
            made = foundation::testing::WaitUntil(
                [] { return platform::QueryServiceState("VQkdx") == platform::svsStopped; },
                std::chrono::seconds(30));
        }
        if (made)
            made = std::system((std::string("python3 '") + CORVANE_SOURCE_DIR + "/scripts/make-catalogue' '" +
                                database + "' " + std::to_string(aCount))
                                   .c_str()) == 0;
    }
    if (made && aKeep) std::ofstream(root + "/.made") << aCount << "\n";
    if (!made) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        return {};
    }
    return root;
}

// From starting corvane to a client admitted as ready, on a root whose catalogue holds the
// argument's count of generated fonts. Each run starts on a fresh copy of the made catalogue, so
// "first_start_ms" is the first start the service makes on it (what it catches up with once);
// the timed iterations are the starts after it. The root of the other benchmarks is left as it was.
void BM_ServiceStartup(benchmark::State& aState) {
    const char* previous = std::getenv("CORVANE_ROOT");
    const std::string saved = previous ? previous : "";
    bool keep = false;
    const std::string made = MadeCatalogue(aState.range(0), keep);
    std::string root = made;
    if (!made.empty() && keep) {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        root = mkdtemp(pattern);
        std::error_code ec;
        std::filesystem::copy(
            made, root,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) root.clear();
        // The copy's pages are written out now: the first start's first commit would wait for them.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
            if (entry.is_regular_file())
                if (int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
                    ::fsync(fd);
                    ::close(fd);
                }
    }
    if (root.empty()) aState.SkipWithError("no catalogue");
    bool first = true;
    for (auto _ : aState) {
        if (root.empty()) break;
        if (first) {
            // Untimed in the figure itself, reported on its own.
            aState.PauseTiming();
            const auto started = std::chrono::steady_clock::now();
            auto service = std::make_unique<TService>(root);
            aState.counters["first_start_ms"] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            first = false;
            const bool running = service->Running;
            service.reset();
            aState.ResumeTiming();
            if (!running) {
                aState.SkipWithError("corvane did not start");
                break;
            }
        }
        auto service = std::make_unique<TService>(root);
        if (!service->Running) {
            aState.SkipWithError("corvane did not start");
            break;
        }
        aState.PauseTiming();
        service.reset();
        aState.ResumeTiming();
    }
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
    if (previous)
        setenv("CORVANE_ROOT", saved.c_str(), 1);
    else
        unsetenv("CORVANE_ROOT");
}

} // namespace

BENCHMARK(BM_ServiceMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ServiceSmallRoundTrip)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ServiceSmallRoundTripHandedOff)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ServiceSmallRoundTripChained)
    ->Iterations(200)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_ServiceSmallRoundTripBlockingClient)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ServiceSmallRoundTripChainedBlockingClient)
    ->Iterations(200)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_BareSeqPacketPingPong)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_BareStreamPingPong)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_BareStreamPingPongPolled)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_BareStreamPingPongClientPolled)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_BareStreamPingPongHandedOff)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_BareStreamPingPongHandedOffPolled)
    ->Iterations(20000)
    ->Repetitions(RoundTripRepetitions())
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The pipe and the bare socket move the same messages: the 100k and the 1M "All fonts" reply.
void LargeMessages(benchmark::internal::Benchmark* aBenchmark) {
    aBenchmark->ArgName("mb")
        ->Arg(37)
        ->Arg(371)
        ->Repetitions(RoundTripRepetitions())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
BENCHMARK(BM_LargeMessageThroughPipe)->Apply(LargeMessages);
BENCHMARK(BM_BareLargeMessage)->Apply(LargeMessages);

BENCHMARK(BM_ServiceStartup)
    ->ArgName("catalogued")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// Prints the headline after the runs: each waited-for or chained trip beside the bare pair of the
// same shape (a stream socket, the trip's sizes, the caller reading the answer itself), as medians
// of the repetitions that ran.
class THeadlineReporter : public benchsupport::TMedianReporter {
public:
    void Headline() {
        const double bare = Median("BM_BareStreamPingPong");
        for (const char* trip : {"BM_ServiceSmallRoundTrip", "BM_ServiceSmallRoundTripChained"}) {
            const double time = Median(trip);
            if (time > 0 && bare > 0)
                std::printf("%s: %.1f us against the bare stream pair's %.1f us = %.2fx\n", trip, time, bare,
                            time / bare);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    return benchsupport::RunWithHeadline<THeadlineReporter>(argc, argv);
}
