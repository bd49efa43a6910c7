/*
 * Runs font operations as a service module: it connects a worker pool to the resource manager,
 * change notifier, status monitor and operator status, then forwards requests to it. Two adapters
 * translate the interfaces the job uses into calls on the actual modules. The pool lives from
 * constructor to destructor, but the adapters and the status only from Load to Unload, and the
 * pool is given plain pointers to them. So Load comes before Start, and Stop before Unload.
 */
#include "service/fontops/fontoperator.h"

#include "service/db/dbmgr.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/fontops/installedfolder.h"
#include "service/fontops/request.h"
#include "service/host/corvanemain.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/vault/resourcemanager.h"

#include "foundation/initializer.h"
#include "foundation/shellfolders.h"

namespace service {

namespace {

void FontOperatorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TFontOperator>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TFontOperator>();
}

// The initialiser runs during static initialisation, so linking this unit in is enough to have the
// module registered; no other code has to name it.
const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontOperatorUnit, 50);
    return true;
}();

// The resource manager as the job asks for files.
class TResourceManagerFiles : public IFontOperatorResources {
public:
    explicit TResourceManagerFiles(TResourceManager& aManager) : fManager(aManager) {}
    TResourceData GetResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId,
                                           const std::string& aFolder, const std::string& aPreferredName,
                                           bool aAlwaysBlob) override {
        return fManager.GetResPathByCollectionId(aConn, aCollectionId, aFolder, aPreferredName, aAlwaysBlob);
    }
    TResourceData GetTempResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId) override {
        return fManager.GetTempResPathByCollectionId(aConn, aCollectionId);
    }
    void DeleteResource(int32_t aVaultId) override { fManager.DeleteResource(aVaultId); }
    bool IsVaultCopy(const std::string& aPath, TDBConnection& aConn, int32_t aCollectionId) override {
        return IsVaultCopyOf(aPath, aConn, fManager, aCollectionId);
    }

private:
    TResourceManager& fManager;
};

// The change notifier as the job announces its changes.
class TChangeNotifierBroadcasts : public IFontOperatorNotifier {
public:
    explicit TChangeNotifierBroadcasts(TChangeNotifier& aNotifier) : fNotifier(aNotifier) {}
    void BroadcastUserDataChange(const std::vector<TFontChange>& aChanges) override {
        TChangeNotificationList list;
        for (const TFontChange& change : aChanges) {
            TChangeNotification& item = list.Add(change.FontId);
            // Each change carries one kind of news, and the order decides: Resources wins over
            // Unavailable, and the installed and loaded flags are passed on only when neither is
            // set.
            if (change.Resources)
                item.SetResources();
            else if (change.Unavailable)
                item.SetAvailable(false);
            else
                item.SetInstalledLoaded(change.Installed, change.Loaded);
        }
        fNotifier.BroadcastUserDataChange(list);
    }
    void BroadcastActiveChange() override { fNotifier.BroadcastActiveChange(); }
    void BroadcastGroupChange(int32_t aSourceGroup, int32_t aDestGroup) override {
        fNotifier.BroadcastGroupChange(uint32_t(aSourceGroup), uint32_t(aDestGroup));
    }
    void BroadcastLibraryChange() override { fNotifier.BroadcastLibraryChange(); }

private:
    TChangeNotifier& fNotifier;
};

} // namespace

TFontOperator::TFontOperator(TCorvaneInstance& aService) : TCorvaneModule(aService) {
    // Created here and not in Load, so that SetLoaderInterface already has a pool to reach before
    // the module is loaded.
    fPool = foundation::TThreadEx::Create<TFontOperatorPool>(1u, 0, *aService.MainDBSync());
}

TFontOperator::~TFontOperator() {
    // Members are destroyed in reverse order of declaration, which would leave fPool, the first
    // one, until last. Resetting it here ends the pool while the status and adapters it may point
    // to still exist.
    fPool.reset();
}

void TFontOperator::Load() {
    TCorvaneModule::Load();
    TCycleManager& cycleManager = fService.GetModule<TCycleManager>();
    fResources = std::make_unique<TResourceManagerFiles>(fService.GetModule<TResourceManager>());
    fBroadcasts = std::make_unique<TChangeNotifierBroadcasts>(fService.GetModule<TChangeNotifier>());
    // A notifier set before Load takes precedence; the adapter is then created but not used.
    if (!fNotifier) fNotifier = fBroadcasts.get();
    // The font status monitor is optional: a service without it runs the operator alone.
    if (!fMonitor) {
        // The module list stays locked while it is walked. There is no break, so if several
        // modules matched, the last would be taken.
        foundation::TLockGuard guard(fService.Modules());
        for (int i = 0; i < fService.Modules().Count(); ++i)
            if (auto* monitor = dynamic_cast<TFontStatusMonitor*>(fService.Modules().Items(i)))
                fMonitor = monitor;
    }
    fStatus = std::make_unique<TFontOperatorStatus>(cycleManager);
    // The status and both adapters must exist by now, since the pool receives their addresses.
    // ActiveCache and RegistryCache stay null in what this module hands over.
    TFontOperatorInitObject init;
    init.OperatorStatus = fStatus.get();
    init.ResourceManager = fResources.get();
    init.FontStatusMonitor = fMonitor;
    init.ChangeNotifier = fNotifier;
    fPool->Init(init);
}

void TFontOperator::Start() {
    TCorvaneModule::Start();
    // Before the first job can write into the installed-fonts folder.
    ReconcileInstalledFonts();
    fPool->SetAutoStart(true);
    fPool->StartPool();
}

void TFontOperator::ReconcileInstalledFonts() {
    try {
        // A connection just for this pass. If an exception skips the Disconnect below, the
        // unique_ptr still destroys the connection.
        std::unique_ptr<TSQLite3Connection> conn = TMainDBMgr::NewConnection("TFontOperator.Reconcile");
        // The folder is worked through before the loop body first runs; the returned paths serve
        // only for the log.
        for (const std::string& path : ReconcileInstalledFolder(
                 foundation::TShellFolders::FontsFolder(), *conn, fService.GetModule<TResourceManager>()))
            LogWarning("Removed \"%s\": an install that did not finish left it behind", {path});
        conn->Disconnect();
    } catch (const std::exception& e) {
        // The folder stays as it is; the service runs on.
        LogError("The installed fonts could not be reconciled with the catalogue: %s",
                 {std::string(e.what())});
    }
}

void TFontOperator::Stop() {
    // The running job is told to end before the pool itself, and the base class stops last, the
    // reverse of Start.
    fPool->TerminateRunningJob();
    fPool->Terminate();
    TCorvaneModule::Stop();
}

void TFontOperator::Unload() {
    // The pool outlives the objects freed below, so its pointers are replaced with nulls first;
    // otherwise they would dangle until the next Load.
    fPool->Init(TFontOperatorInitObject{});
    fStatus.reset();
    fResources.reset();
    // Compared before fBroadcasts is freed. If the module's own adapter stayed in fNotifier, the
    // next Load would find it set and hand the pool a dangling pointer. A notifier set from
    // outside is kept for that next Load.
    if (fNotifier == fBroadcasts.get()) fNotifier = nullptr;
    fBroadcasts.reset();
    TCorvaneModule::Unload();
}

void TFontOperator::PerformOperation(TFontOperatorRequest* aRequest) {
    fPool->PerformOperation(aRequest);
}

void TFontOperator::SetLoaderInterface(IFontLoaderInterface* aIntf) {
    fPool->SetLoaderInterface(aIntf);
}

} // namespace service
