#include "clientlib/unclocator.h"

#include "clientlib/requestnode.h"
#include "clientlib/sessionpaths.h"
#include "foundation/job.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "foundation/unix.h"
#include "platform/shares.h"
#include "platform/system.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace clientlib {

using service::MakeTag;
using service::TVQKDXCommand;

namespace {

constexpr uint64_t kCommitInterval = 3000;
constexpr uint32_t kCommitFiles = 8000;
// A file the pipe cannot carry whole is answered as unread.
constexpr uint64_t kMaxGrabSize = 512u << 20;

// A regular file's entry (times and size); false for anything else.
bool FileInfo(const std::string& aPath, TUNCLocatorFileEntry& aEntry) {
    struct statx st;
    if (statx(AT_FDCWD, aPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    if (!S_ISREG(st.stx_mode)) return false;
    const struct statx_timestamp born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    aEntry.Created = born.tv_sec > 0 ? uint64_t(born.tv_sec) : 0;
    aEntry.Modified = st.stx_mtime.tv_sec > 0 ? uint64_t(st.stx_mtime.tv_sec) : 0;
    aEntry.Size = st.stx_size;
    return true;
}

std::string NameOf(const std::string& aPath) {
    return aPath.substr(aPath.rfind('/') + 1);
}

// Reads a whole regular font file named by the service; false when it may not or cannot be read.
bool ReadFontFile(const std::string& aPath, std::string& aData) {
    const std::optional<std::string> local = platform::LocalPathOf(aPath);
    if (!local || !TSessionFolders::ActOn(*local)) return false;
    const int fd = open(local->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxGrabSize;
    if (ok) {
        aData.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < aData.size()) {
            const ssize_t n = read(fd, aData.data() + done, aData.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += size_t(n);
        }
    }
    close(fd);
    if (!ok) aData.clear();
    return ok;
}

class TUNCLocatorGrabberJob : public foundation::TPoolJob {
public:
    explicit TUNCLocatorGrabberJob(std::shared_ptr<TUNCLocatorGrabberRequest> aRequest)
        : fRequest(std::move(aRequest)) {}
    FOUNDATION_CLASS(TUNCLocatorGrabberJob);
    void Execute(uint32_t) override {
        TUNCLocatorGrabberRequest& r = *fRequest;
        try {
            r.Read1 = !r.File1.empty() && ReadFontFile(r.File1, r.Data1);
            if (!r.Read1)
                LogString("Failed to load resource[0] from file! \"%s\"", {r.File1});
            else if (!r.File2.empty()) {
                r.Read2 = ReadFontFile(r.File2, r.Data2);
                if (!r.Read2) LogString("Failed to load resource[1] from file \"%s\"", {r.File2});
            }
        } catch (const std::exception& e) {
            LogError("UNC grabbing failed! \"%s\"", {std::string(e.what())});
        }
        if (r.Done) r.Done(r);
    }

private:
    std::shared_ptr<TUNCLocatorGrabberRequest> fRequest;
};

class TUNCLocatorGrabberPool : public foundation::TThreadPool {
public:
    // Starts by itself when a job is added.
    TUNCLocatorGrabberPool() : foundation::TThreadPool(4, 0) { fAutoStart = true; }
    FOUNDATION_CLASS(TUNCLocatorGrabberPool);
};

} // namespace

void UNCLocatorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize)
        TGlyphraneVQKDXClient::RegisterNode(CreateNodeInstance<TGlyphraneUNCLocatorNode>, kUNCLocatorGuid);
}

// ---- Worker ----

TUNCLocatorWorker::TUNCLocatorWorker() : foundation::TThreadEx(std::string("UNCLocatorWorker"), false) {}

void TUNCLocatorWorker::IndexDirectory(const std::string& aPath, bool aRecursive, uint32_t aLibId,
                                       bool aAllFiles) {
    LogString("IndexDirectory: Path: \"%s\"  Recursive: \"%s\"  AllFiles: \"%s\"  LibEntry: %d",
              {aPath, std::string(aRecursive ? "True" : "False"), std::string(aAllFiles ? "True" : "False"),
               aLibId});
    std::string path = aPath;
    if (path.empty() || path.back() != '/') path += '/';
    auto root = std::make_unique<TUNCLocatorFolder>(nullptr, path);
    root->fFlags |= ujfRootFolder;
    root->fRecursive = aRecursive;
    root->fAllFiles = aAllFiles;
    root->fLibId = aLibId;
    root->fTouched = uint32_t(foundation::UnixTimeNow());
    if (!root->fLocalPath.empty()) TSessionFolders::AddLibraryFolder(root->fLocalPath);
    {
        std::lock_guard<std::mutex> guard(fQueueLock);
        fQueue.push_back(std::move(root));
    }
    fWakeSignal.Signal();
}

void TUNCLocatorWorker::IndexFile(const std::string& aFileName, uint32_t aRequestId) {
    LogString("IndexFile: Path: \"%s\"  ", {aFileName});
    auto job = TUNCLocatorFolder::SingleFile(aFileName);
    job->fLibId = aRequestId;
    {
        std::lock_guard<std::recursive_mutex> guard(fWorkQueueLock);
        fWorkQueue.push_back(std::move(job));
    }
    fWakeSignal.Signal();
}

void TUNCLocatorWorker::AbortDirectory(uint32_t aLibEntry) {
    {
        std::lock_guard<std::mutex> guard(fQueueLock);
        fQueue.remove_if([aLibEntry](const auto& f) { return f->fLibId == aLibEntry; });
    }
    std::lock_guard<std::recursive_mutex> guard(fWorkQueueLock);
    fWorkQueue.remove_if(
        [aLibEntry](const auto& f) { return !(f->fFlags & ujfSingleFile) && f->fLibId == aLibEntry; });
}

void TUNCLocatorWorker::Execute() {
    while (!Terminated()) {
        if (!fWakeSignal.WaitFor(foundation::INFINITE) || Terminated()) return;
        ++fCycleId;
        LogString("New cycle id: %d", {fCycleId});
        fPacketCounter = 0;
        for (;;) {
            {
                std::lock_guard<std::mutex> queueGuard(fQueueLock);
                std::lock_guard<std::recursive_mutex> workGuard(fWorkQueueLock);
                if ((fQueue.empty() && fWorkQueue.empty()) || Terminated()) break;
                if (!fQueue.empty()) {
                    fWorkQueue.push_front(std::move(fQueue.back()));
                    fQueue.pop_back();
                }
            }
            fStartTime = platform::TickCount64();
            for (;;) {
                std::lock_guard<std::recursive_mutex> guard(fWorkQueueLock);
                if (fWorkQueue.empty() || Terminated()) break;
                CheckCommit(false);
                auto next = fWorkQueue.end();
                for (auto it = fWorkQueue.end(); it != fWorkQueue.begin();) {
                    --it;
                    if (!((*it)->fFlags & ujfScanned)) {
                        next = it;
                        break;
                    }
                }
                if (next == fWorkQueue.end()) {
                    CheckCommit(true);
                    // Everything listed has been reported; what is left is dead.
                    if (std::all_of(fWorkQueue.begin(), fWorkQueue.end(), [](const auto& f) {
                            return (f->fFlags & ujfScanned) && f->fFiles.empty();
                        }))
                        fWorkQueue.clear();
                    continue;
                }
                if ((*next)->fFlags & ujfSingleFile)
                    IndexSingle(**next);
                else
                    ScanFolder(next);
            }
        }
        std::lock_guard<std::recursive_mutex> guard(fWorkQueueLock);
        SendQueue(fWorkQueue, true);
    }
}

void TUNCLocatorWorker::CheckCommit(bool aForce) {
    const bool timeout = platform::TickCount64() - fStartTime > kCommitInterval;
    const bool limit = fQueueCommitCount >= kCommitFiles;
    if (!timeout && !limit && !aForce) return;
    LogString(
        "I have to commit!! Timeout: %s   Limit: %s   Count: %d",
        {std::string(timeout ? "True" : "False"), std::string(limit ? "True" : "False"), fQueueCommitCount});
    fDebugCount += fQueueCommitCount;
    SendQueue(fWorkQueue, false);
    fQueueCommitCount = 0;
    fStartTime = platform::TickCount64();
    RemoveDeadItems();
}

void TUNCLocatorWorker::RemoveDeadItems() {
    while (!fWorkQueue.empty()) {
        const auto& f = fWorkQueue.back();
        if (!((f->fFlags & ujfScanned) && (f->fFlags & ujfPreCommit) && f->fFiles.empty())) break;
        fWorkQueue.pop_back();
    }
    if (!fWorkQueue.empty())
        LogString("RemoveDeadItems EXIT fWorkQueue.Count %d", {uint64_t(fWorkQueue.size())});
}

void TUNCLocatorWorker::SendQueue(TUNCLocatorFolderList& aList, bool aLast) {
    if (!fOnDataReady) throw EUNCLocatorWorkerException("OnDataReady is not assigned!!");
    ++fPacketCounter;
    LogString("Sending cycle %d packet %d", {fCycleId, fPacketCounter});
    fOnDataReady(aList.Serialize(fCycleId, fPacketCounter, aLast));
}

void TUNCLocatorWorker::ScanFolder(TUNCLocatorFolderList::iterator aFolder) {
    TUNCLocatorFolder& folder = **aFolder;
    DIR* dir = folder.fLocalPath.empty() ? nullptr : opendir(folder.fLocalPath.c_str());
    if (!dir) {
        folder.fFlags |= ujfScanned;
        return;
    }
    const std::string fontsFolder = platform::ShellFolderPath(platform::TShellFolder::Fonts);
    while (struct dirent* entry = readdir(dir)) {
        if (Terminated()) {
            closedir(dir);
            return;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string local = folder.fLocalPath + name;
        struct stat st;
        if (lstat(local.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // Hidden folders are passed over, except the system's fonts folder.
            if (name[0] == '.' && local + "/" != fontsFolder) continue;
            if (!folder.fRecursive) continue;
            auto child = std::make_unique<TUNCLocatorFolder>(&folder, name);
            child->fTouched = folder.fTouched;
            LogString("Folder found at \"%s\"", {child->fPath});
            // Right after its parent: taken from the tail, the first subfolder is walked first.
            fWorkQueue.insert(std::next(aFolder), std::move(child));
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        if (!folder.fAllFiles && !RegisteredFontFormat(name)) continue;
        TUNCLocatorFile file;
        TUNCLocatorFileEntry fileEntry;
        if (!FileInfo(local, fileEntry)) continue;
        fileEntry.FileName = name;
        fileEntry.Touched = folder.fTouched;
        file.Entries.push_back(std::move(fileEntry));
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".pfm") == 0) PairPFB(folder, name, file);
        folder.fFiles.push_back(std::move(file));
        ++fQueueCommitCount;
        CheckCommit(false);
    }
    closedir(dir);
    folder.fFlags |= ujfScanned;
}

void TUNCLocatorWorker::PairPFB(TUNCLocatorFolder& aFolder, const std::string& aPfmName,
                                TUNCLocatorFile& aFile) {
    const std::string pfb = aPfmName.substr(0, aPfmName.size() - 4) + ".pfb";
    TUNCLocatorFileEntry entry;
    if (FileInfo(aFolder.fLocalPath + pfb, entry)) {
        entry.FileName = pfb;
        entry.Touched = aFolder.fTouched;
        aFile.Entries.push_back(std::move(entry));
        return;
    }
    LogString("Could not find PFB in same folder for file \"%s\"", {pfb});
    // A partner one folder up would have to be named by its full path, which the service's reader
    // refuses (a finding names a file of its own folder only); the .pfm stays a file of one entry.
}

void TUNCLocatorWorker::IndexSingle(TUNCLocatorFolder& aFolder) {
    const size_t bar = aFolder.fPath.find('|');
    const std::string first = aFolder.fPath.substr(0, bar);
    TUNCLocatorFile file;
    auto add = [&file](const std::string& aPath) {
        TUNCLocatorFileEntry entry;
        const std::optional<std::string> local = platform::LocalPathOf(aPath);
        if (!local || !FileInfo(*local, entry)) entry = {};
        entry.FileName = NameOf(aPath);
        entry.Touched = 0;
        file.Entries.push_back(std::move(entry));
    };
    add(first);
    if (bar != std::string::npos) {
        const std::string second = aFolder.fPath.substr(bar + 1);
        aFolder.fPath = first;
        add(second);
    }
    aFolder.fFiles.push_back(std::move(file));
    ++fQueueCommitCount;
    aFolder.fFlags |= ujfScanned;
}

// ---- Grabbing ----

std::string SerializeGrabbed(const TUNCLocatorGrabberRequest& aRequest) {
    foundation::TBinarySerializer writer;
    writer.Write(uint32_t(aRequest.Read1 ? aRequest.Data1.size() : 0));
    writer.WriteBlock(aRequest.Data1.data(), aRequest.Read1 ? int64_t(aRequest.Data1.size()) : 0);
    const bool second = aRequest.Read1 && aRequest.Read2;
    writer.Write(second);
    if (second) {
        writer.Write(uint32_t(aRequest.Data2.size()));
        writer.WriteBlock(aRequest.Data2.data(), int64_t(aRequest.Data2.size()));
    }
    return writer.AsRawByteString();
}

bool ReadGrabRequest(const uint8_t* aData, size_t aSize, uint32_t& aRequestId,
                     std::vector<std::string>& aPaths) {
    const TReplyReader reader(aData, aSize);
    uint32_t size = 0;
    const uint8_t* block = nullptr;
    if (!reader.U32(0, aRequestId) || !reader.U32(4, size) || !reader.Block(8, size, block)) return false;
    try {
        foundation::TBinaryDeSerializer data(block, int64_t(size));
        const int32_t count = data.ReadInteger();
        for (int32_t i = 0; i < count && i < 2; ++i)
            aPaths.push_back(data.ReadString());
        return true;
    } catch (const foundation::Exception&) {
        return false;
    }
}

TUNCLocatorProvider::TUNCLocatorProvider()
    : fPool(foundation::TThreadEx::Create<TUNCLocatorGrabberPool>()),
      fWorker(foundation::TThreadEx::Create<TUNCLocatorWorker>()) {}

TUNCLocatorProvider::~TUNCLocatorProvider() {
    fWorker.reset();
    fPool.reset();
}

void TUNCLocatorProvider::GetResources(std::shared_ptr<TUNCLocatorGrabberRequest> aRequest) {
    fPool->AddJob(std::make_unique<TUNCLocatorGrabberJob>(std::move(aRequest)));
}

// ---- Node ----

bool ReadPathPacket(const uint8_t* aData, size_t aSize, uint32_t& aId, bool& aAllFiles, bool& aRecursive,
                    std::string& aPath) {
    const TReplyReader reader(aData, aSize);
    uint32_t units = 0;
    const uint8_t* text = nullptr;
    if (!reader.U32(0, aId) || aSize < 10 || !reader.U32(6, units) ||
        !reader.Block(10, uint64_t(units) * 2, text))
        return false;
    aAllFiles = aData[4] != 0;
    aRecursive = aData[5] != 0;
    aPath = foundation::Utf16LEBytesToUtf8(text, size_t(units) * 2);
    return true;
}

TGlyphraneUNCLocatorNode::TGlyphraneUNCLocatorNode(service::TVQKDXCommandRouter* aRouter)
    : TFeatureNode(std::string("unclocator"), MakeTag("UNCL"), aRouter),
      fModule(std::make_unique<TUNCLocatorProvider>()) {
    fModule->Worker().SetOnDataReady([this](const std::string& aData) {
        // A report that cannot leave is lost, not the walk: the service asks again after a loss.
        try {
            SendPacket(MakeTag("IDXD"), NewPacket(aData.data(), aData.size()));
        } catch (const std::exception& e) {
            LogError("Sending a report failed: %s", {std::string(e.what())});
        }
    });
    LogString("Letting service know that I can support UNC locating");
    SendPacket(MakeTag("SUNC"), TVQKDXCommand::CreateEmpty());
}

TGlyphraneUNCLocatorNode::~TGlyphraneUNCLocatorNode() {
    fModule.reset();
}

void TGlyphraneUNCLocatorNode::RecvCommand(TVQKDXCommand* aCommand) {
    const service::TVQKDXCommandSignature tag = aCommand->CommandSig();
    try {
        if (tag == MakeTag("SUNC"))
            return LogString("Service is telling me i'm responsible for UNC locating !");
        if (tag == MakeTag("IDXP") || tag == MakeTag("IDXF")) {
            uint32_t id = 0;
            bool all = false, recursive = false;
            std::string path;
            if (!ReadPathPacket(aCommand->Data(), aCommand->DataSize(), id, all, recursive, path))
                return LogError("Dropped a malformed %s", {aCommand->CommandTagAsString()});
            if (tag == MakeTag("IDXP"))
                fModule->Worker().IndexDirectory(path, recursive, id, all);
            else
                fModule->Worker().IndexFile(path, id);
            return;
        }
        if (tag == MakeTag("ABRT")) {
            uint32_t id = 0;
            if (!TReplyReader(*aCommand).U32(0, id)) return LogError("Dropped a malformed ABRT");
            return fModule->Worker().AbortDirectory(id);
        }
        if (tag == MakeTag("GETR")) return HandleGetResources(aCommand);
    } catch (const std::exception& e) {
        return LogError("Handling %s failed: %s", {aCommand->CommandTagAsString(), std::string(e.what())});
    }
    UnknownCommand(aCommand);
}

void TGlyphraneUNCLocatorNode::HandleGetResources(TVQKDXCommand* aCommand) {
    uint32_t id = 0;
    std::vector<std::string> paths;
    if (!ReadGrabRequest(aCommand->Data(), aCommand->DataSize(), id, paths)) {
        // Still answered, as unread, when at least its id can be told.
        if (!TReplyReader(*aCommand).U32(0, id)) return LogError("Dropped a malformed GETR");
        paths.clear();
    }
    auto request = std::make_shared<TUNCLocatorGrabberRequest>();
    if (!paths.empty()) request->File1 = paths[0];
    if (paths.size() > 1) request->File2 = paths[1];
    // The pool ends (running jobs finished, queued ones dropped) before this node goes.
    const auto source = service::TManagedRef<TVQKDXCommand>::Share(aCommand);
    request->Done = [this, id, source](TUNCLocatorGrabberRequest& aRequest) {
        try {
            const std::string data = SerializeGrabbed(aRequest);
            std::string payload(8, '\0');
            const uint32_t size = uint32_t(data.size());
            std::memcpy(payload.data(), &id, 4);
            std::memcpy(payload.data() + 4, &size, 4);
            payload += data;
            payload.push_back('\0');
            service::TManagedRef<TVQKDXCommand> reply =
                service::TManagedRef<TVQKDXCommand>::Adopt(NewPacket(payload.data(), payload.size()));
            Reply(MakeTag("GETR"), source.get(), reply.get());
        } catch (const std::exception& e) {
            LogError("UNC grabbing failed! \"%s\"", {std::string(e.what())});
        }
    };
    fModule->GetResources(std::move(request));
}

} // namespace clientlib
