/*
 * Registers the library manager as a service module and passes its life cycle on to one worker
 * thread. Load hands the worker the service, ModulesStarted starts it, Stop ends and joins it, and
 * Unload detaches it from the other modules. Paths arrive as UTF-16 and go to the worker as UTF-8.
 */
#include "service/librarymanager/librarymanager.h"

#include "foundation/initializer.h"
#include "foundation/strings.h"

namespace service {

namespace {

void LibraryManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TLibraryManager>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(LibraryManagerUnit, 50);

} // namespace

TLibraryManager::TLibraryManager(TCorvaneInstance& aService)
    : TCorvaneModule(aService),
      fWorker(foundation::TThreadEx::Create<TLibraryWorker>(aService.MainDBSync())) {}

TLibraryManager::~TLibraryManager() {
    fWorker.reset();
}

void TLibraryManager::Load() {
    TCorvaneModule::Load();
    // Must run before ModulesStarted: the worker thread logs an error when it begins without the
    // cycle manager that Initialize fetches.
    fWorker->Initialize(fService);
}

void TLibraryManager::Stop() {
    TCorvaneModule::Stop();
    fWorker->Terminate();
    // Joining here matters because Unload then calls Finalize, which nulls module pointers the
    // thread uses.
    fWorker->WaitFor(foundation::INFINITE);
}

void TLibraryManager::StatusChanged(TCorvaneStatus aStatus) {
    TCorvaneModule::StatusChanged(aStatus);
    // Told before any module stops: the stages that stop drop the files still on their way.
    if (aStatus == cvsStopping) fWorker->ServiceStopping();
}

void TLibraryManager::Unload() {
    fWorker->Finalize();
    TCorvaneModule::Unload();
}

void TLibraryManager::ModulesStarted() {
    TCorvaneModule::ModulesStarted();
    fWorker->Start();
}

void TLibraryManager::AddEntry(const std::u16string& aPath, uint32_t aFlags, int32_t aInterval) {
    fWorker->AddEntry(foundation::Utf16ToUtf8(aPath), aFlags, aInterval);
}

void TLibraryManager::ModEntry(int32_t aLibraryIndex, const std::u16string& aPath, uint32_t aFlags,
                               int32_t aInterval) {
    fWorker->ModEntry(aLibraryIndex, foundation::Utf16ToUtf8(aPath), aFlags, aInterval);
}

} // namespace service
