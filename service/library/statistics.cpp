#include "service/library/statistics.h"

#include "foundation/initializer.h"
#include "service/library/changenotifier.h"
#include "service/library/statisticsstatus.h"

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
    fWorker.reset();
    fStatus.reset();
}

void TStatisticsModule::Load() {
    TCorvaneModule::Load();
    fCycleManager = &fService.GetModule<TCycleManager>();
    fStatus = std::make_unique<TFontStatisticsStatus>(*fCycleManager);
    fWorker->SetStatus(fStatus.get());
    fChangeNotifier = &fService.GetModule<TChangeNotifier>();
    fChangeNotifier->AddActiveChangeNotifier(TActiveChangedEvent::Of<&TStatisticsModule::Changed>(this));
    fChangeNotifier->AddLibraryChangeNotifier(TLibraryChangedEvent::Of<&TStatisticsModule::Changed>(this));
}

void TStatisticsModule::Start() {
    TCorvaneModule::Start();
    fWorker->Start();
}

void TStatisticsModule::Stop() {
    fWorker->Terminate();
    fWorker->WaitFor(foundation::INFINITE);
    TCorvaneModule::Stop();
}

void TStatisticsModule::Unload() {
    if (fChangeNotifier) {
        fChangeNotifier->RemoveActiveChangeNotifier(
            TActiveChangedEvent::Of<&TStatisticsModule::Changed>(this));
        fChangeNotifier->RemoveLibraryChangeNotifier(
            TLibraryChangedEvent::Of<&TStatisticsModule::Changed>(this));
        fChangeNotifier = nullptr;
    }
    fWorker->SetStatus(nullptr);
    fStatus.reset();
    fCycleManager = nullptr;
    TCorvaneModule::Unload();
}

} // namespace service
