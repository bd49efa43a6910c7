// The font locator: one provider per kind of location walks folders on its own thread, gives every
// folder and file a row in the catalogue's folder tree, and hands the committed files, with one
// notice per completed folder, to the pre-indexer.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/threadex.h"
#include "service/db/dbrespathsql.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/afterstart.h"
#include "service/host/modules.h"
#include "service/indexing/locatorjob.h"
#include "service/indexing/locatorstatus.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EFontLocatorException, ECorvaneModuleException);

class TFontLocator;
class TAbstractFontLocatorProvider;

// The grab operation of a provider's index data; the indexer finds the provider back through it.
struct TProviderGrab {
    TAbstractFontLocatorProvider* Provider;
    bool operator()(TFontIndexData& aIndexData) const;
};

class TAbstractFontLocatorProvider : public foundation::TThreadEx {
public:
    TAbstractFontLocatorProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync,
                                 const std::string& aClassName);
    ~TAbstractFontLocatorProvider() override;
    FOUNDATION_CLASS(TAbstractFontLocatorProvider, EFontLocatorException, "FontLocator.AbstractProvider");
    void BeforeDestruction() override;

    virtual char ProvidedLocation() const = 0;
    virtual bool CanLocate(const std::string& aPath) = 0;
    // Fills the contents of each resource of the datum that can be read.
    virtual bool GetResources(TFontIndexData& aIndexData) = 0;
    virtual bool IndexDirectory(const std::string& aPath, bool aRecursive, bool aAllFiles, bool aShowStatus,
                                uint32_t aLibEntry);
    virtual bool IndexFile(const std::string& aFileName, bool aShowStatus);
    virtual void AbortDirectory(uint32_t aLibEntry);

    void SetStatus(TFontLocatorProviderStatus* aStatus) { fStatus = aStatus; }
    TGrabResourceProc GrabProc() { return TProviderGrab{this}; }
    // A datum for a file this provider found: read through it, and marked with its letter.
    std::unique_ptr<TFontIndexData> NewIndexData() {
        return std::make_unique<TFontIndexData>(GrabProc(), ProvidedLocation());
    }
    // True while requests wait or jobs are being worked (tests wait on it).
    bool Busy();

protected:
    void TerminatedSet() override;
    void ProcessAbortList();
    void CommitWorkQueue(TFontLocatorFolderList& aWorkQueue);
    void PurgeCommittedFolders();
    void ResolveFolderPath(TFontLocatorFolder& aFolder);
    static uint32_t UnixNow();
    static uint32_t TickCount();

    foundation::TCardinalList fAbortList;
    foundation::TCriticalSection fAbortQueueLock{"TFileSystemProvider.fAbortQueueLock"};
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TDBResPathSQL> fDBResPathSQL;
    std::unique_ptr<TMREWSClient> fDBSync;
    // The paths flag and both counters go with the work queue, under its lock.
    bool fDirtyPaths = false;
    uint32_t fFolderCommitCount = 0;
    TFontLocatorFolderList fQueue;
    uint32_t fQueueCommitCount = 0;
    foundation::TCriticalSection fQueueLock{"TFileSystemProvider.fQueueLock"};
    uint32_t fStartTime = 0;
    TFontLocatorProviderStatus* fStatus = nullptr;
    TFontLocator* fLocator;
    foundation::TEventObject fWakeSignal{"TFileSystemProvider.fWakeSignal", false, true};
    TFontLocatorFolderList fWorkQueue;
    foundation::TCriticalSection fWorkQueueLock{"TFileSystemProvider.fWorkQueueLock"};
    std::atomic<bool> fWorking{false};
};

using TFontLocatorProviderPtr = foundation::TThreadExPtr<TAbstractFontLocatorProvider>;

struct TFontLocatorProviderClass {
    const char* Name;
    char Location;
    TFontLocatorProviderPtr (*Create)(TFontLocator* aLocator, TMREWSynchronizer* aSync);
};

class TFontLocator : public TCorvaneModule {
public:
    explicit TFontLocator(TCorvaneInstance& aService);
    // The same on a given synchroniser (tests and tools run without the service's turns).
    TFontLocator(TCorvaneInstance& aService, TMREWSynchronizer* aSync);
    ~TFontLocator() override;
    FOUNDATION_CLASS(TFontLocator, EFontLocatorException, "Modules.FontLocator");
    static const char* StaticClassName() { return "TFontLocator"; }

    static void RegisterProvider(const TFontLocatorProviderClass& aProvider);
    static std::vector<TFontLocatorProviderClass>& ProviderClassList();

    void Load() override;
    // Load with the given cycle host and hand-over of committed data (the pre-indexer's).
    void Load(TCycleManager& aCycleManager, std::function<void(TFontIndexDataList)> aHandOver,
              std::function<void(std::unique_ptr<TFontIndexData>)> aHandOverOne = nullptr);
    void Start() override;
    void Stop() override;
    void Unload() override;

    bool IndexDirectory(const std::string& aPath, bool aForceNetwork, bool aRecursive, bool aAllFiles,
                        bool aShowStatus, uint32_t aLibEntry);
    bool IndexFile(const std::string& aFileName, bool aShowStatus);
    void IndexFiles(const std::vector<std::string>& aFileList, bool aShowStatus);
    void AbortDirectory(uint32_t aLibEntry);

    TAbstractFontLocatorProvider* GetProvider(char aProvidedLocation) const;
    TAbstractFontLocatorProvider* GetProvider(const TGrabResourceProc& aGrabberProc) const;
    template <class T> T* GetProvider() const {
        for (auto& p : fLocators) {
            TAbstractFontLocatorProvider& provider = *p;
            if (typeid(provider) == typeid(T)) return static_cast<T*>(&provider);
        }
        return nullptr;
    }
    TAbstractFontLocatorProvider* GetProviderForFile(const std::string& aFile) const;
    TAbstractFontLocatorProvider* GetProviderForPath(const std::string& aPath) const;

    TFontLocatorStatus* Status() const { return fStatus.get(); }
    // Called by the providers' threads with what they committed.
    void HandOver(TFontIndexDataList aList);
    // One datum that goes to the pre-indexer at once (a file no client could look for).
    void HandOverOne(std::unique_ptr<TFontIndexData> aData);
    // True while any provider has work.
    bool Busy() const;

private:
    std::unique_ptr<TFontLocatorStatus> fStatus;
    std::function<void(TFontIndexDataList)> fHandOver;
    std::function<void(std::unique_ptr<TFontIndexData>)> fHandOverOne;
    std::vector<TFontLocatorProviderPtr> fLocators;
    std::unique_ptr<TAfterStartTask> fLoneType1;
};

} // namespace service
