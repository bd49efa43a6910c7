// The client object's reset racing the library's connection callbacks. The library calls back on
// its socket thread while holding that socket's lock, and its disconnect needs the same lock
// before it signals completion; the fake library below keeps that shape.
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/tests/fakelibrary.h"
#include "clientlib/fontlibraryloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace app;
using namespace std::chrono_literals;

namespace {

// Counts the phases a module went through, to see that a reset leaves none running.
class TPhaseCounter : public TLettrixClientModule {
public:
    const char* ClassName() const override { return "TPhaseCounter"; }
    void Load(clientlib::IVQKDXClient*) override { ++Loaded; }
    void Start() override { ++Started; }
    void Stop() override { --Started; }
    void Unload() override { --Loaded; }
    std::atomic<int> Loaded{0}, Started{0};
};

enum class TWhen { BeforeReset, WhenTheLibraryDisconnects, Anytime };

class TRacingLibrary final : public app::testing::TFakeInterface<clientlib::IVQKDXClient> {
public:
    static inline TRacingLibrary* gCurrent = nullptr;
    static inline clientlib::IGlyphraneClient* gHost = nullptr;
    static int32_t GetClientInterface(clientlib::PVQKDXAppInfo, clientlib::IGlyphraneClient* aHost,
                                      clientlib::IVQKDXClient** aClient) {
        gHost = aHost;
        *aClient = gCurrent;
        return 0;
    }

    ~TRacingLibrary() { Join(); }
    bool GetInterface(clientlib::TGUID, clientlib::IInterface**) override { return false; }
    bool SupportsInterface(clientlib::TGUID) override { return false; }
    void ForceCrash() override {}

    // Connecting starts the socket thread, which reports the service ready at the chosen moment.
    int32_t Connect() override {
        fSocket = std::thread([this] {
            std::unique_lock socket(fSocketLock);
            if (fStopped) return;
            gHost->IOnConnected();
            if (When == TWhen::WhenTheLibraryDisconnects) {
                std::unique_lock lock(fLock);
                fCond.wait(lock, [&] { return fDisconnecting; });
            }
            gHost->IOnReadyToRock();
        });
        return clientlib::kConnectOk;
    }
    // Returns at once; the stop thread signals completion once it has the socket lock.
    int32_t Disconnect(clientlib::TThunkMethod aCallback, uintptr_t aUserData) override {
        {
            std::lock_guard lock(fLock);
            fDisconnecting = true;
        }
        fCond.notify_all();
        fStopper = std::thread([this, aCallback, aUserData] {
            std::lock_guard socket(fSocketLock);
            fStopped = true;
            aCallback(aUserData);
        });
        return 0;
    }
    void Join() {
        if (fSocket.joinable()) fSocket.join();
        if (fStopper.joinable()) fStopper.join();
    }

    TWhen When = TWhen::Anytime;

private:
    std::mutex fSocketLock, fLock;
    std::condition_variable fCond;
    bool fDisconnecting = false;
    bool fStopped = false; // under fSocketLock: the stop ends the socket thread
    std::thread fSocket, fStopper;
};

// Ends the program when the guarded work has not finished in time: a deadlock never returns.
class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds aLimit) {
        fThread = std::thread([this, aLimit] {
            std::unique_lock lock(fLock);
            if (!fCond.wait_for(lock, aLimit, [&] { return fDone; })) {
                std::fprintf(stderr, "watchdog: no progress within %d s, deadlocked\n", int(aLimit.count()));
                std::_Exit(EXIT_FAILURE);
            }
        });
    }
    ~TWatchdog() {
        {
            std::lock_guard lock(fLock);
            fDone = true;
        }
        fCond.notify_all();
        fThread.join();
    }

private:
    std::mutex fLock;
    std::condition_variable fCond;
    bool fDone = false;
    std::thread fThread;
};

TEST(LettrixClient, AResetRacingTheReadyCallbackNeitherDeadlocksNorLeavesModulesRunning) {
    SetLogSink([](const std::string&, const std::string&) {});
    app::testing::BecomeMainThread();
    RegisterLettrixVersionInfo();
    const auto saved = clientlib::loader::GetClientInterface;
    clientlib::loader::GetClientInterface = &TRacingLibrary::GetClientInterface;
    {
        TWatchdog watchdog(60s);
        TLettrixClient client;
        TPhaseCounter* counter = client.Modules().AddModule(std::make_unique<TPhaseCounter>());
        const TWhen orders[] = {TWhen::BeforeReset, TWhen::WhenTheLibraryDisconnects, TWhen::Anytime};
        for (int round = 0; round < 300; ++round) {
            const TWhen when = orders[round % 3];
            TRacingLibrary library;
            library.When = when;
            TRacingLibrary::gCurrent = &library;
            ASSERT_TRUE(client.Connect()) << client.LastError();
            if (when == TWhen::BeforeReset) {
                ASSERT_TRUE(app::testing::ServeUntil([&] { return client.Status() == csReadyToRock; }));
            }
            client.Disconnect();
            library.Join();
            ASSERT_EQ(client.Status(), csDisconnected) << "round " << round;
            ASSERT_EQ(counter->Started.load(), 0) << "round " << round;
            ASSERT_EQ(counter->Loaded.load(), 0) << "round " << round;
        }
        TRacingLibrary::gCurrent = nullptr;
    }
    clientlib::loader::GetClientInterface = saved;
    SetLogSink(nullptr);
}

} // namespace
