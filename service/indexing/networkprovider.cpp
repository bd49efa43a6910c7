/*
 * Takes findings that another connection sends in numbered packets and turns them into locator
 * jobs. Requests go out through the current INetworkLocatorProvider; answers come in through
 * AddLocatorUNCData, which sorts them into fDataList and wakes the thread. Execute takes packets
 * strictly in cycle and counter order, builds jobs from each with WorkPacket and commits before
 * taking the next. Files whose request failed go through fAbortFiles instead and reach the locator
 * as not accessible. fDataLock covers the packet list and fAbortLock the aborted names.
 */
#include "service/indexing/networkprovider.h"

#include "foundation/initializer.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"

#include <algorithm>

namespace service {

namespace {

std::mutex gInterfaceLock;
std::shared_ptr<INetworkLocatorProvider> gInterface;

TFontLocatorProviderPtr CreateNetworkProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync) {
    return foundation::TThreadEx::Create<TNetworkLocatorProvider>(aLocator, aSync);
}

void NetworkProviderUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TFontLocator::RegisterProvider(TNetworkLocatorProvider::Class());
}

// Initialising this constant registers the unit during static initialisation; the provider class
// itself is registered later, at the ieInitialize event.
const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(NetworkProviderUnit, 41);
    return true;
}();

} // namespace

void SetNetworkLocatorProvider(std::shared_ptr<INetworkLocatorProvider> aProvider) {
    std::lock_guard<std::mutex> guard(gInterfaceLock);
    gInterface = std::move(aProvider);
}

std::shared_ptr<INetworkLocatorProvider> GetNetworkLocatorProvider() {
    std::lock_guard<std::mutex> guard(gInterfaceLock);
    // The returned copy keeps the provider alive for the caller after the lock is released, even
    // if SetNetworkLocatorProvider replaces it meanwhile.
    return gInterface;
}

TNetworkLocatorUNCData::TNetworkLocatorUNCData(const void* aData, uint32_t aSize, uint64_t aSender)
    : fData(static_cast<const char*>(aData), aSize), fSender(aSender) {
    foundation::TBinaryDeSerializer reader{std::string_view(fData)};
    // The cycle id comes first in the packet, then the counter. Together they decide the packet's
    // place in the queue.
    fCycleId = reader.ReadCardinal();
    fPacketCounter = reader.ReadCardinal();
}

const TFontLocatorProviderClass& TNetworkLocatorProvider::Class() {
    static const TFontLocatorProviderClass cls{"TNetworkLocatorProvider", 'N', CreateNetworkProvider};
    return cls;
}

TNetworkLocatorProvider::TNetworkLocatorProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync)
    : TAbstractFontLocatorProvider(aLocator, aSync, "TNetworkLocatorProvider") {}

TNetworkLocatorProvider::~TNetworkLocatorProvider() = default;

void TNetworkLocatorProvider::BeforeDestruction() {
    TAbstractFontLocatorProvider::BeforeDestruction();
    std::lock_guard<std::mutex> guard(fDataLock);
    fDataList.clear();
}

bool TNetworkLocatorProvider::CanLocate(const std::string& aPath) {
    // "//" alone is refused: something must follow the two slashes.
    return aPath.size() > 2 && aPath.compare(0, 2, "//") == 0;
}

bool TNetworkLocatorProvider::GetResources(TFontIndexData& aIndexData) {
    std::shared_ptr<INetworkLocatorProvider> locator = GetNetworkLocatorProvider();
    if (!locator) {
        // A missing provider and a failed request look the same to the caller: false, with
        // fNotAccessible set.
        aIndexData.fNotAccessible = true;
        return false;
    }
    const bool ok = locator->GetResources(aIndexData);
    aIndexData.fNotAccessible = !ok;
    return ok;
}

bool TNetworkLocatorProvider::IndexDirectory(const std::string& aPath, bool aRecursive, bool aAllFiles,
                                             bool aShowStatus, uint32_t aLibEntry) {
    fShowStatus = aShowStatus;
    {
        // The provider's thread counts the packets under this lock.
        std::lock_guard<std::mutex> guard(fDataLock);
        // Counters start at 1; the cycle number is raised separately, in TakeNextPacket.
        fExpectedCounter = 1;
    }
    std::shared_ptr<INetworkLocatorProvider> locator = GetNetworkLocatorProvider();
    return locator && locator->IndexDirectory(aPath, aRecursive, aAllFiles, aLibEntry);
}

bool TNetworkLocatorProvider::IndexFile(const std::string& aFileName, bool) {
    std::shared_ptr<INetworkLocatorProvider> locator = GetNetworkLocatorProvider();
    if (locator && locator->IndexFile(aFileName)) return true;
    // A failed request still leaves a trace: the name is queued, and ProcessAbortedFiles later
    // hands it over as not accessible.
    AbortFile(aFileName);
    return false;
}

void TNetworkLocatorProvider::AbortDirectory(uint32_t aLibEntry) {
    if (std::shared_ptr<INetworkLocatorProvider> locator = GetNetworkLocatorProvider())
        locator->AbortDirectory(aLibEntry);
    TAbstractFontLocatorProvider::AbortDirectory(aLibEntry);
}

void TNetworkLocatorProvider::AbortFile(const std::string& aFileName) {
    {
        foundation::TLockGuard guard(fAbortLock);
        fAbortFiles.push_back(aFileName);
        // Set under fAbortLock, which Execute also holds while clearing it, so the clearing cannot
        // fall between the push and this line.
        fWorking = true;
    }
    fWakeSignal.Signal();
}

void TNetworkLocatorProvider::AddLocatorUNCData(std::unique_ptr<TNetworkLocatorUNCData> aData) {
    std::shared_ptr<INetworkLocatorProvider> locator = GetNetworkLocatorProvider();
    // Only the connection the provider names as locating may add packets; without a provider each
    // packet is refused.
    if (!locator || locator->LocatingConnection() != aData->Sender()) {
        LogError("TNetworkLocatorProvider: findings from a connection that is not locating are refused");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(fDataLock);
        fDataList.push_back(std::move(aData));
        // Packets may arrive out of order: as cycle and counter, (2,1), (1,3), (1,2) become (1,2),
        // (1,3), (2,1). TakeNextPacket looks only at the front and depends on this order.
        std::stable_sort(fDataList.begin(), fDataList.end(), [](const auto& a, const auto& b) {
            return a->CycleId() != b->CycleId() ? a->CycleId() < b->CycleId()
                                                : a->PacketCounter() < b->PacketCounter();
        });
        fWorking = true;
    }
    fWakeSignal.Signal();
}

void TNetworkLocatorProvider::ProviderLost() {
    // Only a flag and a wake-up: the thread does the Reset itself, between packets and not in the
    // middle of one.
    fProviderLost = true;
    fWakeSignal.Signal();
}

size_t TNetworkLocatorProvider::PendingPackets() {
    std::lock_guard<std::mutex> guard(fDataLock);
    return fDataList.size();
}

void TNetworkLocatorProvider::Reset(bool aLost) {
    if (aLost) LogString("TNetworkLocatorProvider.DoProviderLost");
    fProviderLost = false;
    std::lock_guard<std::mutex> guard(fDataLock);
    fDataList.clear();
    // With cycle 0 and this flag set, the next waiting packet opens cycle 1, so numbering has to
    // start again at cycle 1, counter 1.
    fStartNewCycle = true;
    fCurrentCycleId = 0;
    fExpectedCounter = 1;
}

bool TNetworkLocatorProvider::TakeNextPacket(std::unique_ptr<TNetworkLocatorUNCData>& aPacket) {
    std::lock_guard<std::mutex> guard(fDataLock);
    while (!fDataList.empty()) {
        TNetworkLocatorUNCData& first = *fDataList.front();
        // The cycle number goes up only when a packet is waiting, not at the moment the previous
        // cycle finished.
        if (fStartNewCycle) {
            fStartNewCycle = false;
            ++fCurrentCycleId;
            fExpectedCounter = 1;
        }
        // A late packet of an older cycle, or one already worked, would hold back every later one.
        if (first.CycleId() < fCurrentCycleId ||
            (first.CycleId() == fCurrentCycleId && first.PacketCounter() < fExpectedCounter)) {
            fDataList.erase(fDataList.begin());
            continue;
        }
        if (first.CycleId() == fCurrentCycleId && first.PacketCounter() == fExpectedCounter) {
            aPacket = std::move(fDataList.front());
            fDataList.erase(fDataList.begin());
            ++fExpectedCounter;
            return true;
        }
        // The front packet is ahead of its turn and stays queued. If 3 is expected, a 2 is
        // dropped, the 3 is taken, and a 5 waits until 4 arrives and wakes the thread.
        return false;
    }
    return false;
}

void TNetworkLocatorProvider::Execute() {
    while (!Terminated()) {
        if (fStatus) fStatus->SetActive(false);
        {
            // With both locks held, neither AddLocatorUNCData nor AbortFile can be halfway through
            // queueing when fWorking is cleared. Names still queued keep it set.
            std::lock_guard<std::mutex> guard(fDataLock);
            foundation::TLockGuard abortGuard(fAbortLock);
            if (fAbortFiles.empty()) fWorking = false;
        }
        if (!fWakeSignal.WaitFor(foundation::INFINITE) || Terminated()) break;
        fWorking = true;
        if (fProviderLost) Reset(true);
        ProcessAbortedFiles();
        // Comes after ProcessAbortedFiles, which leaves the status inactive when it had names to
        // work; AddFileFound in WorkPacket asserts an active status.
        if (fStatus) fStatus->SetActive(true);
        std::unique_ptr<TNetworkLocatorUNCData> packet;
        while (!Terminated() && TakeNextPacket(packet)) {
            {
                foundation::TLockGuard guard(fWorkQueueLock);
                try {
                    WorkPacket(*packet);
                } catch (const std::exception& e) {
                    // A malformed packet or one that names a folder we do not have is dropped whole.
                    LogError(e.what());
                }
                packet.reset();
                try {
                    // A packet may bring only folders or only files, so either count is enough for
                    // a commit.
                    if (fQueueCommitCount != 0 || fFolderCommitCount != 0) {
                        CommitWorkQueue(fWorkQueue);
                        fStartTime = TickCount();
                    }
                } catch (const std::exception& e) {
                    LogError(e.what());
                    // After a failed commit the queued jobs and their counts are dropped, not
                    // tried again. Later packets that refer to a dropped folder then fail the
                    // lookup in WorkPacket.
                    fWorkQueue.Clear();
                    fQueueCommitCount = 0;
                    fFolderCommitCount = 0;
                }
                PurgeCommittedFolders();
            }
            if (fProviderLost) Reset(true);
            ProcessAbortedFiles();
        }
    }
    Reset(false);
    if (fStatus) fStatus->SetActive(false);
    fWorking = false;
}

void TNetworkLocatorProvider::WorkPacket(const TNetworkLocatorUNCData& aData) {
    using TRecord = TNetworkLocatorRecord;
    std::vector<TRecord> records;
    bool finished = false;
    // The whole packet is decoded before a job is made, so one that cannot be read leaves the work
    // queue unchanged.
    ReadNetworkLocatorPacket(aData.Bytes(), records, finished);

    for (TRecord& record : records) {
        TFontLocatorFolder* job = nullptr;
        if (record.IsFile) {
            std::unique_ptr<TFontLocatorFolder> single = TFontLocatorFolder::CreateSingleFile(record.Path);
            // A single file has no folder to list, so its job counts as scanned at once.
            single->fFlags |= jfScanned | jfShowStatus;
            single->fTouched = record.Touched;
            single->fLibId = record.LibId;
            job = single.get();
            fWorkQueue.Add(single.release());
        } else if (record.Flags & ujfPreCommit) {
            // A pre-commit record adds to a folder that is already queued, found by its full path.
            // It makes no job and does not raise fFolderCommitCount.
            for (auto* j = fWorkQueue.First(); j && !job; j = static_cast<TFontLocatorFolder*>(j->Next()))
                if (j->fPath == record.Path) job = j;
            if (!job) RaiseFmt("Could not find current job a %s!", {record.Path});
        } else {
            if (record.Flags & ujfRootFolder) {
                job = new TFontLocatorFolder(nullptr, record.Path);
                fWorkQueue.Insert(job);
            } else {
                // The closing slash is cut off first: "//host/fonts/sub/" gives the parent
                // "//host/fonts/" and the name "sub", which the folder's constructor joins again.
                const std::string trimmed = record.Path.substr(0, record.Path.size() - 1);
                const size_t slash = trimmed.rfind('/');
                const std::string parentPath = trimmed.substr(0, slash + 1);
                const std::string name = trimmed.substr(slash + 1);
                TFontLocatorFolder* parent = nullptr;
                for (auto* j = fWorkQueue.First(); j && !parent;
                     j = static_cast<TFontLocatorFolder*>(j->Next()))
                    if (j->fPath == parentPath && !j->Has(jfSingleFile)) parent = j;
                // A parent must be queued before its children, by this packet or an earlier one,
                // and still be in the queue.
                if (!parent) RaiseFmt("Could not find current job b %s!", {record.Path});
                job = new TFontLocatorFolder(parent, name);
                fWorkQueue.AddAfter(parent, job);
            }
            job->fTouched = record.Touched;
            // Replaces the library id that a subfolder took over from its parent.
            job->fLibId = record.LibId;
            ++fFolderCommitCount;
        }
        if (!record.IsFile) {
            // SetFlags is used instead of a plain |= because it checks again whether all
            // subfolders have already reported.
            if (record.Flags & ujfScanned) job->SetFlags(job->Flags() | jfScanned);
            if ((record.Flags & ujfRootFolder) && fShowStatus && !job->Has(jfShowStatus)) {
                job->fFlags |= jfShowStatus;
                if (fStatus) fStatus->SetShowStatus(true);
            }
        }
        // A file job's fPath is a file name, so the folder is cut from the record:
        // "//host/fonts/a.ttf" gives "//host/fonts/".
        const std::string folder =
            record.IsFile ? record.Path.substr(0, record.Path.rfind('/') + 1) : job->fPath;
        // Each group becomes one index data and counts as one file found, however many resources
        // it holds.
        for (auto& file : record.Files) {
            auto data = NewIndexData();
            for (auto& res : file) {
                auto info = std::make_unique<TResourceInformation>();
                info->fPathInfo.FromPath(folder + res.Name);
                info->fFileUpName = info->fPathInfo.FullNameUpperCase();
                info->fCreated = res.Created;
                info->fModified = res.Modified;
                info->fSize = uint32_t(res.Size);
                // Overwritten for each resource, so the last one's time stands for the group.
                data->fTouchTime = res.Touched;
                data->fResInfo.push_back(std::move(info));
            }
            job->AddFile(std::move(data));
            if (fStatus) fStatus->AddFileFound();
            ++fQueueCommitCount;
        }
    }
    // The next packet belongs to the following cycle; TakeNextPacket acts on this flag.
    if (finished) fStartNewCycle = true;
}

void TNetworkLocatorProvider::ProcessAbortedFiles() {
    std::vector<std::string> names;
    {
        foundation::TLockGuard guard(fAbortLock);
        // The swap empties the shared list in one step. Names added later wait for the next call,
        // and the lock is not held during the database work.
        names.swap(fAbortFiles);
    }
    if (names.empty()) return;
    if (fStatus) fStatus->SetActive(true);
    TFontIndexDataList list;
    {
        TMREWSWriteTurn turn(*fDBSync, 40, 30);
        // Tells the handler whether to roll back: not when TransactionBegin itself failed, but
        // also when the commit did.
        bool begun = false;
        try {
            fDBConn->TransactionBegin();
            begun = true;
            for (const std::string& name : names) {
                auto data = NewIndexData();
                data->fNotAccessible = true;
                if (fStatus) fStatus->AddFileFound();
                const size_t bar = name.find('|');
                // Two names joined by "|" become two resources of one font. Without a bar,
                // substr(0, npos) takes the whole name.
                std::vector<std::string> files{name.substr(0, bar)};
                if (bar != std::string::npos) files.push_back(name.substr(bar + 1));
                for (const std::string& file : files) {
                    auto info = std::make_unique<TResourceInformation>();
                    info->fPathInfo.FromPath(file);
                    info->fFileUpName = info->fPathInfo.FullNameUpperCase();
                    int64_t parentId = 0;
                    bool newPath = false;
                    info->fPathId =
                        int32_t(fDBResPathSQL->MakeFullPath(info->fPathInfo.Path, parentId, newPath, 0));
                    info->fParentPathId = int32_t(parentId);
                    info->fNewPath = true;
                    data->fResInfo.push_back(std::move(info));
                }
                list.push_back(std::move(data));
            }
            fDBConn->TransactionCommit();
            begun = false;
        } catch (const std::exception& e) {
            LogError(e.what());
            if (begun) {
                try {
                    fDBConn->TransactionRollback();
                } catch (const std::exception&) {
                }
            }
            // The path ids may have been rolled back, so none of these files is handed over.
            list.clear();
        }
    }
    // Runs after the commit and outside the write turn, so the path ids are already stored and the
    // database is not held during the hand-over.
    for (auto& data : list)
        fLocator->HandOverOne(std::move(data));
    if (fStatus) fStatus->SetActive(false);
}

} // namespace service
