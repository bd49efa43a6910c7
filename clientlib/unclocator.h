// The UNC locator: the service has a session client walk folders on network shares (IDXP), describe
// single files (IDXF) and read font files (GETR) it cannot reach itself. One worker thread walks
// depth first and reports in IDXD packets at least every 3 s or 8000 files; a pool of four reads
// files.
#pragma once

#include "clientlib/client.h"
#include "clientlib/unclocatordata.h"

#include "foundation/synchronisation.h"
#include "foundation/threadex.h"
#include "foundation/threadpool.h"

#include <functional>
#include <mutex>

namespace clientlib {

FOUNDATION_EXCEPTION(EUNCLocatorWorkerException, Exception);

using TUNCLocatorDataReady = std::function<void(const std::string& aData)>;

class TUNCLocatorWorker : public foundation::TThreadEx {
public:
    TUNCLocatorWorker();
    FOUNDATION_CLASS(UNCLocatorWorker, EUNCLocatorWorkerException, "UNCLocatorWorker");

    void IndexDirectory(const std::string& aPath, bool aRecursive, uint32_t aLibId, bool aAllFiles);
    void IndexFile(const std::string& aFileName, uint32_t aRequestId);
    void AbortDirectory(uint32_t aLibEntry);
    void SetOnDataReady(TUNCLocatorDataReady aHandler) { fOnDataReady = std::move(aHandler); }

protected:
    void Execute() override;
    void TerminatedSet() override { fWakeSignal.Signal(); }

private:
    void CheckCommit(bool aForce);
    void SendQueue(TUNCLocatorFolderList& aList, bool aLast);
    void ScanFolder(TUNCLocatorFolderList::iterator aFolder);
    void IndexSingle(TUNCLocatorFolder& aFolder);
    void PairPFB(TUNCLocatorFolder& aFolder, const std::string& aPfmName, TUNCLocatorFile& aFile);
    void RemoveDeadItems();

    TUNCLocatorFolderList fQueue;
    std::mutex fQueueLock;
    uint32_t fQueueCommitCount = 0;
    uint64_t fDebugCount = 0;
    uint64_t fStartTime = 0;
    TUNCLocatorFolderList fWorkQueue;
    std::recursive_mutex fWorkQueueLock;
    foundation::TEventObject fWakeSignal{"UNCLocatorWorker.fWakeSignal", false, true};
    TUNCLocatorDataReady fOnDataReady;
    uint32_t fCycleId = 0;
    uint32_t fPacketCounter = 0;
};

// One GETR: the files read (or not) by a pool job, answered once through its callback.
struct TUNCLocatorGrabberRequest {
    std::string File1, File2;
    std::string Data1, Data2;
    bool Read1 = false, Read2 = false;
    std::function<void(TUNCLocatorGrabberRequest&)> Done;
};

// The GETR reply's record data: first size and bytes, whether a second follows, its size and bytes.
std::string SerializeGrabbed(const TUNCLocatorGrabberRequest& aRequest);
// The paths a GETR asks for (at most two); false when the record does not read.
bool ReadGrabRequest(const uint8_t* aData, size_t aSize, uint32_t& aRequestId,
                     std::vector<std::string>& aPaths);

class TUNCLocatorProvider : public foundation::TObjectEx {
public:
    TUNCLocatorProvider();
    ~TUNCLocatorProvider() override;
    FOUNDATION_CLASS(TUNCLocatorProvider);

    TUNCLocatorWorker& Worker() { return *fWorker; }
    void GetResources(std::shared_ptr<TUNCLocatorGrabberRequest> aRequest);

private:
    foundation::TThreadExPtr<foundation::TThreadPool> fPool;
    foundation::TThreadExPtr<TUNCLocatorWorker> fWorker;
};

class TGlyphraneUNCLocatorNode : public TFeatureNode<IGlyphraneUNCLocator> {
public:
    explicit TGlyphraneUNCLocatorNode(service::TVQKDXCommandRouter* aRouter);
    ~TGlyphraneUNCLocatorNode() override;
    FOUNDATION_CLASS(TGlyphraneUNCLocatorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.UNCLocator"); }
    void RecvCommand(service::TVQKDXCommand* aCommand) override;
    TUNCLocatorProvider& Provider() { return *fModule; }

private:
    void HandleGetResources(service::TVQKDXCommand* aCommand);
    std::unique_ptr<TUNCLocatorProvider> fModule;
};

// The id, flags and path of an IDXP or IDXF payload; false when it does not read completely.
bool ReadPathPacket(const uint8_t* aData, size_t aSize, uint32_t& aId, bool& aAllFiles, bool& aRecursive,
                    std::string& aPath);

void UNCLocatorUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
