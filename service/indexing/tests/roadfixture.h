// The whole indexing road on a temporary machine root: catalogue, vault, locator with its file-system
// provider, pre-indexer, grabber and indexer, wired by hand without the service instance's start-up.
#pragma once

#include "service/db/tests/dbfixture.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/payloads/settings.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace indexingtest {

// Cuts the configured path at the last "/indexing/tests/data", so
// ".../service/indexing/tests/data" leads to ".../service/fontfiles/tests/data/" plus the name. A
// path without that part is kept whole, because rfind then returns npos.
inline std::string CorpusFile(const std::string& aName) {
    // The font reader's fixtures, beside this folder.
    std::string data = CORVANE_TEST_DATA;
    data = data.substr(0, data.rfind("/indexing/tests/data"));
    return data + "/fontfiles/tests/data/" + aName;
}

// Creates missing parent folders first, since opening an ofstream does not. An existing file is
// replaced, and binary mode keeps the bytes exactly as given.
inline void WriteFile(const std::string& aPath, const std::string& aBytes) {
    std::filesystem::create_directories(std::filesystem::path(aPath).parent_path());
    std::ofstream out(aPath, std::ios::binary);
    out << aBytes;
}

// A file that cannot be opened reads as an empty string, so a wrong name shows up only in what the
// test compares.
inline std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void CopyCorpus(const std::string& aName, const std::string& aTarget) {
    WriteFile(aTarget, ReadFile(CorpusFile(aName)));
}

class TMemorySettings : public service::TCustomSettings {
public:
    void SaveChanges() override {}
};

class RoadFixture : public ::testing::Test {
protected:
    // The root starts first because the folders below are taken from it. The connection, instance,
    // cycle manager and synchronizer are made here and not in StartRoad, so they survive a
    // StopRoad and StartRoad within one test.
    void SetUp() override {
        fRoot.Start();
        fFolder = fRoot / "library/";
        std::filesystem::create_directories(fFolder);
        fMain = service::TMainDBMgr::NewConnection("road_test");
        fInstance = foundation::TThreadEx::Create<service::TCorvaneInstance>();
        fCycles = std::make_unique<service::TCycleManager>(*fInstance);
        fSync = foundation::TThreadEx::Create<service::TMREWSynchronizer>(std::string("DBMain"));
        fSync->Start();
        service::TFontLocator::RegisterProvider(service::TFileSystemProvider::Class());
        service::TFileSystemProvider::SetFontsFolder(fRoot / "fonts/");
        StartRoad();
    }

    // The road stops before the synchronizer goes, because its stages hold that object by raw
    // pointer. The fonts folder is static state of the provider class and would otherwise carry
    // over into the next test.
    void TearDown() override {
        StopRoad();
        fMain->Disconnect();
        fSync.reset();
        service::TFileSystemProvider::SetFontsFolder("");
    }

    // Without aStartIndexer the indexer's pool only queues its jobs until the test starts it.
    void StartRoad(bool aStartIndexer = true) {
        service::TResourceVaultHost host;
        host.SetFatalError = [](const std::string&, int) {};
        host.AvailableSpace = [](const std::string&, uint64_t& aAvailable) {
            // Reports 2^40 bytes (1 TiB) free, so results do not depend on the disk of the machine
            // running the tests.
            aAvailable = uint64_t(1) << 40;
            return true;
        };
        fVault = std::make_unique<service::TResourceVault>(*fInstance, host);
        fVault->SetSettings(&fSettings);
        fVault->Load();
        fVault->Integrity().SetWaitTime(3600000);
        fVault->Start();
        fManager = std::make_unique<service::TResourceManager>(*fInstance, fSync.get(),
                                                               service::config::CacheFolder());
        fManager->Load(fVault.get());
        fIndexer = std::make_unique<service::TFontIndexer>(*fInstance, fSync.get());
        fGrabber = std::make_unique<service::TResourceGrabber>(*fInstance);
        fPreIndexer = std::make_unique<service::TFontPreIndexer>(*fInstance, fSync.get());
        fLocator = std::make_unique<service::TFontLocator>(*fInstance, fSync.get());
        // The links run from the end of the road to its start: each Load receives the stage that
        // takes its output, so all four objects must exist before the first of these calls.
        fIndexer->Load(*fCycles, fManager.get(), [this] { ++fBroadcasts; });
        fGrabber->Load(*fCycles, fIndexer.get());
        fPreIndexer->Load(*fCycles, fGrabber.get());
        fLocator->Load(*fCycles, [this](service::TFontIndexDataList aList) {
            fPreIndexer->AddFontIndexData(std::move(aList));
        });
        if (aStartIndexer) fIndexer->Start();
        // Receivers start before their suppliers, with the locator last, so a stage that is handed
        // files has already been started, except an indexer left waiting on purpose.
        fGrabber->Start();
        fPreIndexer->Start();
        fLocator->Start();
    }

    void StopRoad() {
        // The locator pointer doubles as the sign that a road exists. A test may therefore stop
        // the road itself, and the call from TearDown then does nothing.
        if (!fLocator) return;
        // Suppliers stop before their receivers. All stages are stopped before the first is
        // unloaded, and all are unloaded before the first is destroyed, because they point at one
        // another.
        fLocator->Stop();
        fPreIndexer->Stop();
        fGrabber->Stop();
        fIndexer->Stop();
        fLocator->Unload();
        fPreIndexer->Unload();
        fGrabber->Unload();
        fIndexer->Unload();
        fLocator.reset();
        fPreIndexer.reset();
        fGrabber.reset();
        fIndexer.reset();
        // The manager outlives the indexer that uses it, and the vault outlives the manager that
        // was loaded with it.
        fManager->Stop();
        fManager->Unload();
        fManager.reset();
        fVault->Stop();
        fVault->Unload();
        fVault.reset();
    }

    // Asks the stages in the direction files travel, so work that moves on between two calls can
    // still be met by a later one.
    bool Busy() { return fLocator->Busy() || fPreIndexer->Busy() || fGrabber->Busy() || fIndexer->Busy(); }

    // Waits until every stage has been idle for a while.
    void WaitIdle(int aTimeoutMs = 60000) {
        int quiet = 0;
        for (int waited = 0; waited < aTimeoutMs; waited += 10) {
            // One busy sample resets the count. Returning takes 20 idle samples in a row, about
            // 190 ms of sleeping, which bridges short gaps while files pass between stages.
            quiet = Busy() ? 0 : quiet + 1;
            if (quiet >= 20) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the indexing road did not become idle";
    }

    void IndexFolder(const std::string& aFolder, bool aRecursive = true, uint32_t aLibId = 0) {
        // A failed ASSERT leaves only this helper: the wait is skipped, but the calling test goes
        // on.
        ASSERT_TRUE(fLocator->IndexDirectory(aFolder, false, aRecursive, false, false, aLibId));
        WaitIdle();
    }

    std::string Scalar(const std::string& aSQL) { return service::testing::Scalar(*fMain, aSQL); }
    void Exec(const std::string& aSQL) { service::testing::Exec(*fMain, aSQL); }
    int Count(const std::string& aSQL) { return std::stoi(Scalar(aSQL)); }

    service::testing::TDatabaseRoot fRoot;
    std::string fFolder;
    std::unique_ptr<service::TSQLite3Connection> fMain;
    foundation::TThreadExPtr<service::TCorvaneInstance> fInstance;
    foundation::TThreadExPtr<service::TMREWSynchronizer> fSync;
    // The vault keeps working with this object through its address, so it is declared before
    // fVault and destroyed after it.
    TMemorySettings fSettings;
    std::unique_ptr<service::TCycleManager> fCycles;
    std::unique_ptr<service::TResourceVault> fVault;
    std::unique_ptr<service::TResourceManager> fManager;
    std::unique_ptr<service::TFontIndexer> fIndexer;
    std::unique_ptr<service::TResourceGrabber> fGrabber;
    std::unique_ptr<service::TFontPreIndexer> fPreIndexer;
    std::unique_ptr<service::TFontLocator> fLocator;
    // Runs on across StopRoad and StartRoad, so a test that restarts the road should compare with
    // an earlier reading.
    std::atomic<int> fBroadcasts{0};
};

} // namespace indexingtest
