/*
 * Ties the statistics worker to the change notifier and the cycle manager. Load creates the status
 * object, gives it to the worker and subscribes three handlers that only queue font ids or wake
 * the worker, so the counting stays on its thread. The thread runs between Start and Stop, and
 * Unload takes back what Load set up once Stop has joined it.
 */
#include "service/library/statistics.h"

#include "foundation/initializer.h"
#include "service/library/changenotifier.h"
#include "service/library/statisticsstatus.h"
#include "service/payloads/changenotification.h"

namespace service {

namespace {

void StatisticsUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TStatisticsModule>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(StatisticsUnit, 50);

} // namespace

TStatisticsModule::TStatisticsModule(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fWorker(foundation::TThreadEx::Create<TStatisticsWorkerThread>(aService)) {}

TStatisticsModule::~TStatisticsModule() {
    // The worker goes first because it holds a plain pointer to the status destroyed next.
    fWorker.reset();
    fStatus.reset();
}

void TStatisticsModule::Load() {
    TCorvaneModule::Load();
    fCycleManager = &fService.GetModule<TCycleManager>();
    fStatus = std::make_unique<TFontStatisticsStatus>(*fCycleManager);
    // Needed before Start: Execute gives up at once when it finds no status.
    fWorker->SetStatus(fStatus.get());
    fChangeNotifier = &fService.GetModule<TChangeNotifier>();
    fChangeNotifier->AddActiveChangeNotifier(TActiveChangedEvent::Of<&TStatisticsModule::Changed>(this));
    fChangeNotifier->AddLibraryChangeNotifier(
        TLibraryChangedEvent::Of<&TStatisticsModule::LibraryChanged>(this));
    fChangeNotifier->AddUserDataChangeNotifier(
        TUserDataChangedEvent::Of<&TStatisticsModule::UserDataChanged>(this));
}

void TStatisticsModule::UserDataChanged(const TChangeNotificationList& aChanges) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < aChanges.Count(); ++i) {
        const TChangeNotificationField field = aChanges[i].Field();
        // Ids may repeat within a list or across lists; CountChanges looks at each one once.
        if (field == nfLoaded || field == nfInstalledLoaded || field == nfAvailable)
            ids.push_back(aChanges[i].FontId());
    }
    if (!ids.empty()) fWorker->FontsChanged(ids);
}

void TStatisticsModule::Start() {
    TCorvaneModule::Start();
    fWorker->Start();
}

void TStatisticsModule::Stop() {
    // The wait has no time limit, so a count in progress ends before the base class stops.
    fWorker->Terminate();
    fWorker->WaitFor(foundation::INFINITE);
    TCorvaneModule::Stop();
}

void TStatisticsModule::Unload() {
    // Null when Load never got as far as the notifier, and then there is nothing to unsubscribe.
    if (fChangeNotifier) {
        fChangeNotifier->RemoveActiveChangeNotifier(
            TActiveChangedEvent::Of<&TStatisticsModule::Changed>(this));
        fChangeNotifier->RemoveLibraryChangeNotifier(
            TLibraryChangedEvent::Of<&TStatisticsModule::LibraryChanged>(this));
        fChangeNotifier->RemoveUserDataChangeNotifier(
            TUserDataChangedEvent::Of<&TStatisticsModule::UserDataChanged>(this));
        fChangeNotifier = nullptr;
    }
    fWorker->SetStatus(nullptr);
    fStatus.reset();
    fCycleManager = nullptr;
    TCorvaneModule::Unload();
}

} // namespace service
