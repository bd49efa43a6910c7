// The font operator's pool over a test catalogue, with a session client, a resource provider,
// a change notifier and a status monitor that record what they are asked.
#pragma once

#include "service/fontops/activecache.h"
#include "service/fontops/job.h"
#include "service/fontops/pool.h"
#include "service/fontops/request.h"
#include "service/fontops/status.h"
#include "service/fontops/tests/fontopsfixture.h"
#include "service/host/corvanemain.h"

#include "service/db/filesystem.h"

#include "foundation/shellfolders.h"
#include "platform/registry.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace fontopstest {

// How long a test waits for a job to end. Only a hang should reach it: a job's first failure report
// hashes the whole program file, which takes seconds in a sanitizer build on a loaded machine.
constexpr std::chrono::seconds kJobWait{120};

// A session client: answers each step from its own thread, or refuses, or never answers.
class TFakeSession : public IFontLoaderInterface {
public:
    enum class TMode { Answer, Refuse, Silent };
    ~TFakeSession() override { Join(); }
    bool QueueLoad(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCb) override {
        return Step("QLOD", aQueue, aCb);
    }
    bool QueueUnload(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCb) override {
        return Step("QUNL", aQueue, aCb);
    }
    bool QueueDelete(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCb) override {
        return Step("QDEL", aQueue, aCb);
    }
    bool QueueSave(TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCb) override {
        return Step("QSAV", aQueue, aCb);
    }
    void CancelRequests(IFontLoaderIntfRequestReady*) override { ++fCancelled; }
    void Join() {
        for (auto& t : fThreads)
            t.join();
        fThreads.clear();
    }

    // For a test that watches a running job; fSteps is read directly once the job has ended.
    size_t StepCount() {
        std::lock_guard<std::mutex> g(fStepsLock);
        return fSteps.size();
    }

    TMode fMode = TMode::Answer;
    int32_t fStepStatus = ifsProcessing; // what the session answers for each item
    std::vector<std::string> fSteps;     // tag and font ids
    std::atomic<int> fCancelled{0};

private:
    std::mutex fStepsLock;
    bool Step(const char* aTag, TFontOperatorWorkQueue* aQueue, IFontLoaderIntfRequestReady* aCb) {
        std::string step = aTag;
        for (auto* item : *aQueue)
            step += " " + std::to_string(item->fFontId);
        {
            std::lock_guard<std::mutex> g(fStepsLock);
            fSteps.push_back(step);
        }
        if (fMode == TMode::Refuse) return false;
        if (fMode == TMode::Silent) return true;
        const bool save = std::string(aTag) == "QSAV";
        const bool del = std::string(aTag) == "QDEL";
        int32_t status = fStepStatus;
        fThreads.emplace_back([aQueue, aCb, save, del, status] {
            for (auto* item : *aQueue) {
                item->fStatus = status;
                item->fSessionConfirmed = true;
                if (status != ifsProcessing) continue;
                // The session writes what it is handed and deletes what it is asked to.
                const TResourceData& data = item->fResourceData;
                if (save) {
                    std::ofstream(data.Path1).write(static_cast<const char*>(data.Blob1), data.Size1);
                    if (!data.Path2.empty())
                        std::ofstream(data.Path2).write(static_cast<const char*>(data.Blob2), data.Size2);
                }
                if (del) std::filesystem::remove(item->fOldRegistryPath);
            }
            aCb->LoaderRequestReady(aQueue, true);
        });
        return true;
    }
    std::vector<std::thread> fThreads;
};

// Writes the collection's file under the preferred name, as the vault would.
class TFakeResources : public IFontOperatorResources {
public:
    TResourceData GetResPathByCollectionId(TDBConnection&, int32_t aCollectionId, const std::string& aFolder,
                                           const std::string& aPreferredName, bool aAlwaysBlob) override {
        std::filesystem::create_directories(aFolder);
        std::string path = GetUniqueFileName(aFolder + aPreferredName);
        if (aAlwaysBlob) {
            // The bytes only: the session writes them.
            std::string bytes = "font " + std::to_string(aCollectionId);
            TResourceData data;
            data.State = rsBlobs;
            data.Path1 = path;
            data.AbsolutePath = path;
            data.Size1 = uint32_t(bytes.size());
            data.Blob1 = AllocResourceBlock(data.Size1);
            std::memcpy(data.Blob1, bytes.data(), bytes.size());
            return data;
        }
        std::ofstream(path) << "font " << aCollectionId;
        TResourceData data;
        data.State = rsSaved;
        data.AbsolutePath = path;
        data.Path1 = path;
        if (path.size() > 4 && path.substr(path.size() - 4) == ".pfm") {
            // A Type 1 pair: the outlines beside the metrics.
            data.Path2 = path.substr(0, path.size() - 4) + ".pfb";
            std::ofstream(data.Path2) << "outlines " << aCollectionId;
            data.AbsolutePath += "|" + data.Path2;
        }
        return data;
    }
    TResourceData GetTempResPathByCollectionId(TDBConnection&, int32_t) override { return TResourceData(); }
    void DeleteResource(int32_t aVaultId) override {
        std::lock_guard<std::mutex> g(fLock);
        fDeleted.push_back(aVaultId);
    }
    std::vector<int32_t> Deleted() {
        std::lock_guard<std::mutex> g(fLock);
        return fDeleted;
    }

private:
    std::mutex fLock;
    std::vector<int32_t> fDeleted;
};

class TRecorder : public IFontOperatorNotifier, public IFontOperatorStatusMonitor {
public:
    void BroadcastUserDataChange(const std::vector<TFontChange>& aChanges) override {
        for (const auto& c : aChanges)
            Add("user " + std::to_string(c.FontId) + (c.Installed ? "I" : "") + (c.Loaded ? "L" : "") +
                (c.Resources ? "R" : "") + (c.Unavailable ? "U" : ""));
    }
    void BroadcastActiveChange() override { Add("active"); }
    void BroadcastGroupChange(int32_t aSource, int32_t aDest) override {
        Add("group " + std::to_string(aSource) + ">" + std::to_string(aDest));
    }
    void BroadcastLibraryChange() override { Add("library"); }
    void SetInstalledMonitorEnabled(bool aEnabled) override { Add(aEnabled ? "monitor on" : "monitor off"); }
    void FontChangeNeeded(int32_t aOperationId) override {
        Add("fontchange " + std::to_string(aOperationId));
    }
    void DeleteCollection(uint32_t aCollectionId) override { Add("forget " + std::to_string(aCollectionId)); }
    void Add(const std::string& aEvent) {
        {
            std::lock_guard<std::mutex> g(fLock);
            fEvents.push_back(aEvent);
        }
        fAdded.notify_all();
    }
    // For events a job sends after it has answered its caller.
    bool WaitFor(const std::string& aEvent) {
        std::unique_lock<std::mutex> g(fLock);
        return fAdded.wait_for(
            g, kJobWait, [&] { return std::find(fEvents.begin(), fEvents.end(), aEvent) != fEvents.end(); });
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(fLock);
        return fEvents;
    }
    std::mutex fLock;
    std::condition_variable fAdded;
    std::vector<std::string> fEvents;
};

struct TResult {
    std::vector<std::pair<int32_t, int32_t>> Faults; // font id, status
    bool Failed = false;
};

class JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder = fCat.Folder("/lib/");
        fPool = foundation::TThreadEx::Create<TFontOperatorPool>(1u, 0, fCat.Sync());
        TFontOperatorInitObject init;
        init.OperatorStatus = &fStatus;
        init.FontStatusMonitor = &fRecorder;
        init.ResourceManager = &fResources;
        init.ChangeNotifier = &fRecorder;
        fPool->Init(init);
        fPool->SetLoaderInterface(&fSession);
        fPool->SetAutoStart(true);
    }
    // Lets the pool go idle: a pool stopped with a finished job not yet collected waits a while.
    void WaitIdle() {
        for (int i = 0; i < 400 && fPool; ++i) {
            auto events = fRecorder.Events();
            if (fPool->JobCount() == 0 && !events.empty() && events.back() == "monitor on") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void TearDown() override {
        WaitIdle();
        fPool.reset();
        fSession.Join();
        TFontOperatorJob::SetSessionTimeLimit(std::chrono::milliseconds(120000));
    }
    int Font(int aCollection, const std::string& aName, int aType = 1) {
        return fCat.Font(aCollection, aName, aType, fCat.File(aCollection, fFolder, aName, ".ttf"));
    }
    // Queues a request and returns a future of its end.
    std::future<TResult> Queue(uint32_t aOperation, std::vector<uint32_t> aIds,
                               uint8_t aItemType = itFontIds) {
        auto promise = std::make_shared<std::promise<TResult>>();
        auto* request = new TFontOperatorRequest(
            0, aOperation, aItemType, 4,
            [promise](TFontOperatorRequest*, TFontOperatorWorkQueue* aFaults, bool aFailed) {
                TResult r;
                r.Failed = aFailed;
                for (auto* item : *aFaults)
                    r.Faults.push_back({item->fFontId, item->fStatus});
                promise->set_value(r);
            });
        request->fItemIds = std::move(aIds);
        fPool->PerformOperation(request);
        request->_Release();
        return promise->get_future();
    }
    TResult Run(uint32_t aOperation, std::vector<uint32_t> aIds, uint8_t aItemType = itFontIds) {
        auto f = Queue(aOperation, std::move(aIds), aItemType);
        EXPECT_EQ(f.wait_for(kJobWait), std::future_status::ready);
        return f.get();
    }
    // The machine's font values as "name=data", sorted by the registry.
    std::vector<std::string> FontValues() {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        std::vector<std::string> out;
        if (!reg.OpenKey(std::string("\\") + kFontsRegKey, false)) return out;
        std::vector<std::string> names;
        reg.GetValueNames(names);
        for (const auto& n : names)
            out.push_back(n + "=" + reg.ReadString(n).value_or("?"));
        return out;
    }
    void PutFontValue(const std::string& aName, const std::string& aData) {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, true));
        ASSERT_TRUE(reg.WriteString(aName, aData));
    }
    std::string FontsFolder() { return foundation::TShellFolders::FontsFolder(); }

    TCatalogue fCat;
    int fFolder = 0;
    TCorvaneInstance fInstance;
    TCycleManager fManager{fInstance};
    TFontOperatorStatus fStatus{fManager};
    TRecorder fRecorder;
    TFakeResources fResources;
    TFakeSession fSession;
    foundation::TThreadExPtr<TFontOperatorPool> fPool;
};

} // namespace fontopstest
