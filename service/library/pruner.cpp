/*
 * Ties the pruning worker to the module's life, from creation through start to a stop that waits
 * for its thread to end.
 */
#include "service/library/pruner.h"

#include "foundation/initializer.h"

namespace service {

namespace {

void PrunerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TPruner>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(PrunerUnit, 50);

} // namespace

TPruner::TPruner(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fWorker(foundation::TThreadEx::Create<TPrunerWorker>(aService)) {}

TPruner::~TPruner() {
    fWorker.reset();
}

void TPruner::Start() {
    TCorvaneModule::Start();
    // Runs on the calling thread before the worker starts, so both do not use its connection at
    // once.
    fWorker->PerformInitialPruning();
    fWorker->Start();
}

void TPruner::Stop() {
    fWorker->Terminate();
    fWorker->WaitFor(foundation::INFINITE);
    TCorvaneModule::Stop();
}

} // namespace service
