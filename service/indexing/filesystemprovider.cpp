#include "service/indexing/filesystemprovider.h"

#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "platform/system.h"
#include "service/db/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace service {

namespace {

constexpr uint32_t kCommitTime = 3000;
constexpr uint32_t kCommitFiles = 8000;

TFontLocatorProviderPtr CreateFileSystemProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync) {
    return foundation::TThreadEx::Create<TFileSystemProvider>(aLocator, aSync);
}

void FileSystemProviderUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TFontLocator::RegisterProvider(TFileSystemProvider::Class());
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FileSystemProviderUnit, 41);
    return true;
}();

std::mutex gFontsFolderLock;
std::string gFontsFolder;

bool IsInside(const std::string& aPath, const std::string& aRoot) {
    if (aPath == aRoot) return true;
    const std::string root = !aRoot.empty() && aRoot.back() == '/' ? aRoot : aRoot + "/";
    return aPath.compare(0, root.size(), root) == 0;
}

std::string RealPath(const std::string& aPath) {
    std::error_code ec;
    fs::path p = fs::canonical(aPath, ec);
    return ec ? std::string() : p.string();
}

constexpr uint32_t kReadLimit = 0x20000000;

// Reads a whole file into one block sized from its recorded length, so that the bytes are copied once.
// Reads up to one byte past the limit so that growth shows as a mismatch; false on an error or beyond it.
bool ReadWholeFile(const std::string& aPath, uint32_t aExpected, std::unique_ptr<uint8_t[]>& aData,
                   uint32_t& aSize) {
    const int fd = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte more than expected, so that the end shows without a second block.
    size_t capacity = std::min<size_t>(size_t(aExpected) + 1, size_t(kReadLimit) + 1);
    auto data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    size_t used = 0;
    bool ok = true;
    for (;;) {
        if (used == capacity) {
            if (capacity > kReadLimit) {
                ok = false; // past the limit
                break;
            }
            const size_t grown = std::min<size_t>(capacity * 2, size_t(kReadLimit) + 1);
            auto bigger = std::make_unique_for_overwrite<uint8_t[]>(grown);
            std::memcpy(bigger.get(), data.get(), used);
            data = std::move(bigger);
            capacity = grown;
        }
        const ssize_t got = ::read(fd, data.get() + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        used += size_t(got);
    }
    ::close(fd);
    if (!ok) return false;
    aData = std::move(data);
    aSize = uint32_t(used);
    return true;
}

std::unique_ptr<TResourceInformation> NewResource(const std::string& aFullPath, const TFileInfo& aInfo) {
    auto res = std::make_unique<TResourceInformation>();
    res->fPathInfo.FromPath(aFullPath);
    res->fFileUpName = res->fPathInfo.FullNameUpperCase();
    res->fCreated = aInfo.Created;
    res->fModified = aInfo.Modified;
    res->fSize = uint32_t(aInfo.Size);
    return res;
}

// Type 1 font programs as Linux ships them, with .afm metrics or none: a font of their own unless a
// PFM makes them its second file.
bool IsType1Program(const std::string& aLowerExt) {
    return aLowerExt == ".pfb" || aLowerExt == ".pfa" || aLowerExt == ".t1";
}

bool HasFile(const std::string& aPath) {
    std::error_code ec;
    return fs::is_regular_file(aPath, ec);
}

} // namespace

const TFontLocatorProviderClass& TFileSystemProvider::Class() {
    static const TFontLocatorProviderClass cls{"TFileSystemProvider", 'F', CreateFileSystemProvider};
    return cls;
}

TFileSystemProvider::TFileSystemProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync)
    : TAbstractFontLocatorProvider(aLocator, aSync, "TFileSystemProvider") {}

void TFileSystemProvider::SetFontsFolder(const std::string& aFolder) {
    std::lock_guard<std::mutex> guard(gFontsFolderLock);
    gFontsFolder = aFolder;
}

std::string TFileSystemProvider::FontsFolder() {
    std::lock_guard<std::mutex> guard(gFontsFolderLock);
    std::string folder =
        gFontsFolder.empty() ? platform::ShellFolderPath(platform::TShellFolder::Fonts) : gFontsFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool TFileSystemProvider::CanLocate(const std::string& aPath) {
    const std::string path = aPath.substr(0, aPath.find('|'));
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

bool TFileSystemProvider::GetResources(TFontIndexData& aIndexData) {
    for (auto& res : aIndexData.fResInfo) {
        if (res->fSize > kReadLimit) continue;
        // What the file holds now, which the indexer compares with the recorded size.
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        if (ReadWholeFile(res->fPathInfo.Path + res->fPathInfo.FullName, res->fSize, data, size))
            res->SetData(std::move(data), size);
    }
    return true;
}

void TFileSystemProvider::CommitPass(bool aForce) {
    if (fCommitFailed) return;
    if (aForce || fQueueCommitCount != 0 || fFolderCommitCount != 0) {
        try {
            CommitWorkQueue(fWorkQueue);
        } catch (const std::exception& e) {
            // The commit's turn is given back; what was found is dropped once the current step ends
            // and is found again by a later scan, so the walk neither dies nor repeats the failure.
            LogError(e.what());
            fCommitFailed = true;
        }
        fStartTime = TickCount();
    }
    PurgeCommittedFolders();
}

void TFileSystemProvider::DropWorkAfterFailure() {
    if (!fCommitFailed) return;
    if (fStatus) fStatus->AbortFiles(int32_t(fQueueCommitCount));
    fWorkQueue.Clear();
    fQueueCommitCount = 0;
    fFolderCommitCount = 0;
    fCommitFailed = false;
}

void TFileSystemProvider::BatchCheck() {
    if (TickCount() - fStartTime > kCommitTime || fQueueCommitCount >= kCommitFiles) CommitPass();
}

void TFileSystemProvider::Execute() {
    while (!Terminated()) {
        if (fStatus) fStatus->SetActive(false);
        {
            foundation::TLockGuard guard(fQueueLock);
            foundation::TLockGuard workGuard(fWorkQueueLock);
            if (fQueue.Count() == 0 && fWorkQueue.Count() == 0) fWorking = false;
        }
        if (!fWakeSignal.WaitFor(foundation::INFINITE) || Terminated()) break;
        fWorking = true;
        if (fStatus) fStatus->SetActive(true);
        {
            foundation::TLockGuard workGuard(fWorkQueueLock);
            fDirtyPaths = false;
        }
        for (;;) {
            if (Terminated()) break;
            {
                foundation::TLockGuard guard(fQueueLock);
                foundation::TLockGuard workGuard(fWorkQueueLock);
                if (fQueue.Count() == 0 && fWorkQueue.Count() == 0) break;
                ProcessAbortList();
                if (TFontLocatorFolder* request = fQueue.Last()) {
                    request->Unlink();
                    fWorkQueue.Insert(request);
                    // Counted here, not by the caller: the counters belong to the work queue's lock.
                    ++fFolderCommitCount;
                }
            }
            fStartTime = TickCount();
            while (!Terminated()) {
                foundation::TLockGuard workGuard(fWorkQueueLock);
                if (fWorkQueue.Count() == 0) break;
                ProcessAbortList();
                BatchCheck();
                TFontLocatorFolder* job = fWorkQueue.Last();
                while (job && job->Has(jfScanned))
                    job = static_cast<TFontLocatorFolder*>(job->Prev());
                if (job) {
                    if (fStatus) fStatus->SetShowStatus(job->Has(jfShowStatus));
                    if (job->Has(jfSingleFile))
                        ScanSingleFile(*job);
                    else
                        ScanFolder(*job);
                } else {
                    // Completion marks travel up one level per pass, so passes repeat until the root
                    // is committed; the counters do not gate them here.
                    CommitPass(true);
                }
                DropWorkAfterFailure();
            }
        }
    }
    if (fStatus) fStatus->SetActive(false);
    fWorking = false;
}

void TFileSystemProvider::ScanSingleFile(TFontLocatorFolder& aJob) {
    const size_t bar = aJob.fPath.find('|');
    auto data = NewIndexData();
    if (fStatus) fStatus->AddFileFound();
    ++fQueueCommitCount;
    AddResource(*data, aJob.fPath.substr(0, bar));
    if (bar != std::string::npos) AddResource(*data, aJob.fPath.substr(bar + 1));
    aJob.AddFile(std::move(data));
    aJob.SetFlags(aJob.Flags() | jfScanned);
}

void TFileSystemProvider::AddResource(TFontIndexData& aData, const std::string& aName) {
    std::string name = aName;
    const std::string trimmed = foundation::Trim(name);
    if (!trimmed.empty() && ExtractDrive(trimmed).empty()) {
        name = FontsFolder() + name;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
    }
    TFileInfo info;
    std::unique_ptr<TResourceInformation> res;
    if (GetFileInfo(name, info)) {
        res = NewResource(name, info);
    } else {
        res = NewResource(name, TFileInfo{});
        aData.fNotAccessible = true;
        foundation::TExceptionHandler::StoreInfo(
            foundation::Format("TFileSystemProvider.AddResource %d", {TickCount()}),
            foundation::Format("vResourceInformation.Size: %d", {res->fSize}));
    }
    aData.fTouchTime = 0;
    aData.fResInfo.push_back(std::move(res));
}

bool TFileSystemProvider::AddPfb(TFontIndexData& aData, TFontLocatorFolder& aJob,
                                 const std::string& aPfmName) {
    const std::string base = aPfmName.substr(0, aPfmName.size() - 4);
    std::vector<std::string> folders{aJob.fPath};
    if (aJob.fParent) folders.push_back(aJob.fParent->fPath);
    for (const std::string& folder : folders)
        for (const char* ext : {".pfb", ".PFB"}) {
            const std::string path = folder + base + ext;
            TFileInfo info;
            if (!HasFile(path) || !GetFileInfo(path, info)) continue;
            aData.fResInfo.push_back(NewResource(path, info));
            aData.fTouchTime = aJob.fTouched;
            return true;
        }
    return false;
}

// Whether a PFM in the folder, or in one of its sub-folders the walk goes into, takes this PFB as its
// second file (the way AddPfb looks for it).
bool TFileSystemProvider::PfbHasPfm(const TFontLocatorFolder& aJob, const std::string& aPfbName) {
    const std::string base = aPfbName.substr(0, aPfbName.size() - 4);
    const auto pfmIn = [&](const std::string& aFolder) {
        return HasFile(aFolder + base + ".pfm") || HasFile(aFolder + base + ".PFM");
    };
    if (pfmIn(aJob.fPath)) return true;
    if (!aJob.fRecursive) return false;
    std::error_code ec;
    for (fs::directory_iterator it(aJob.fPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') continue;
        std::error_code sec;
        if (it->is_directory(sec) && pfmIn(aJob.fPath + name + "/")) return true;
    }
    return false;
}

std::vector<std::string> TFileSystemProvider::LoneType1Programs(const std::vector<std::string>& aFolders,
                                                                const std::atomic<bool>* aStop) {
    std::vector<std::string> found;
    for (const std::string& root : aFolders) {
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end && !(aStop && aStop->load()); it.increment(ec)) {
            std::error_code sec;
            if (it->is_directory(sec)) {
                if (it.depth() > 32) it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file(sec)) continue;
            const std::string name = it->path().filename().string();
            const size_t dot = name.rfind('.');
            const std::string ext =
                dot == std::string::npos ? std::string() : foundation::LowerCase(name.substr(dot));
            if (!IsType1Program(ext)) continue;
            TFontLocatorFolder folder(nullptr, std::string());
            folder.fPath = it->path().parent_path().string() + "/";
            folder.fRecursive = true;
            if (ext != ".pfb" || !PfbHasPfm(folder, name)) found.push_back(it->path().string());
        }
    }
    return found;
}

void TFileSystemProvider::MarkUnlistable(TFontLocatorFolder& aJob) {
    TMREWSWriteTurn turn(*fDBSync, 1, 1);
    ResolveFolderPath(aJob);
    std::unique_ptr<TDBQuery> q(fDBConn->NewQuery());
    if (!q->Prepare(std::string_view("UPDATE resource_paths SET available=\"?\" WHERE id=?")) ||
        !q->BindInteger(1, aJob.fFilePathId) || !q->Execute(nullptr))
        RaiseFmt("Query error: %s", {fDBConn->GetLastError()});
}

void TFileSystemProvider::ScanFolder(TFontLocatorFolder& aJob) {
    if (aJob.fRealPath.empty()) aJob.fRealPath = RealPath(aJob.fPath);
    TFontLocatorFolder* root = &aJob;
    while (root->fParent)
        root = root->fParent;
    const std::string rootReal = root->fRealPath;
    const std::string fontsFolder = FontsFolder();

    std::error_code ec;
    fs::directory_iterator it(aJob.fPath, fs::directory_options::none, ec);
    if (ec) {
        if (!aJob.fParent) {
            try {
                MarkUnlistable(aJob);
            } catch (const std::exception& e) {
                LogError(e.what());
            }
        }
        aJob.SetFlags(aJob.Flags() | jfScanned);
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (Terminated()) return; // the job stays unscanned
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name == "." || name == "..") continue;
        std::error_code sec;
        fs::file_status status = entry.symlink_status(sec);
        if (sec) continue;
        std::string realTarget;
        if (fs::is_symlink(status)) {
            // Links are followed only inside the folder being indexed.
            realTarget = RealPath(entry.path().string());
            if (realTarget.empty() || rootReal.empty() || !IsInside(realTarget, rootReal)) continue;
            status = fs::status(realTarget, sec);
            if (sec) continue;
        }
        if (fs::is_directory(status)) {
            const std::string childPath = aJob.fPath + name + "/";
            if (!name.empty() && name[0] == '.' && !foundation::SameText(childPath, fontsFolder)) continue;
            if (!aJob.fRecursive) continue;
            const std::string childReal = realTarget.empty() ? RealPath(childPath) : realTarget;
            bool loop = false;
            for (TFontLocatorFolder* f = &aJob; f && !loop; f = f->fParent)
                loop = f->fRealPath == childReal;
            if (loop) continue; // a link back to a folder being walked ends here
            auto* child = new TFontLocatorFolder(&aJob, name);
            child->fTouched = aJob.fTouched;
            child->fRealPath = childReal;
            fWorkQueue.AddAfter(&aJob, child);
            ++fFolderCommitCount;
            BatchCheck();
            continue;
        }
        if (!fs::is_regular_file(status)) continue;
        const size_t dot = name.rfind('.');
        const std::string ext =
            dot == std::string::npos ? std::string() : foundation::LowerCase(name.substr(dot));
        const bool lonePfb =
            !aJob.fAllFiles && IsType1Program(ext) && (ext != ".pfb" || !PfbHasPfm(aJob, name));
        if (aJob.fAllFiles || lonePfb || (!ext.empty() && TFontFormats::FindClass(ext))) {
            TFileInfo info;
            const std::string fullPath = aJob.fPath + name;
            if (GetFileInfo(fullPath, info)) {
                auto data = NewIndexData();
                data->fResInfo.push_back(NewResource(fullPath, info));
                data->fTouchTime = aJob.fTouched;
                if (ext == ".pfm") AddPfb(*data, aJob, name);
                aJob.AddFile(std::move(data));
                if (fStatus) fStatus->AddFileFound();
                ++fQueueCommitCount;
            }
        }
        BatchCheck();
    }
    aJob.SetFlags(aJob.Flags() | jfScanned);
}

} // namespace service
