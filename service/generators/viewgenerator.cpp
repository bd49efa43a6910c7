/*
 * Registers the view generator module and turns its requests into pool jobs. Each request method
 * logs the call, wraps the request and its arguments in a job and returns before the work is done.
 * The job takes its own reference on the request and releases it when destroyed. Start and Stop
 * bring the pool and the refresher up and down in opposite orders.
 */
#include "service/generators/viewgenerator.h"

#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "service/generators/viewgeneratorjob.h"

namespace service {

namespace {

void ViewGeneratorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TViewGenerator>();
}

// Initialising this constant is what registers the unit, during static initialisation; its value
// is not read afterwards.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(ViewGeneratorUnit, 55);

} // namespace

// The refresher is given *fPool, so fPool must stay declared before fRefresher in the class:
// members are initialised in declaration order.
TViewGenerator::TViewGenerator(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fPool(foundation::TThreadEx::Create<TViewGeneratorPool>(aService)),
      fRefresher(std::make_unique<TViewReplyRefresher>(aService, *fPool)) {}

TViewGenerator::~TViewGenerator() {
    fRefresher.reset();
    fPool.reset();
}

void TViewGenerator::Start() {
    TCorvaneModule::Start();
    fPool->SetAutoStart(true);
    fPool->StartPool();
    fRefresher->Start();
}

// Reverses Start: the refresher, which was built on the pool, stops first, and the pool is waited
// for before the base module stops.
void TViewGenerator::Stop() {
    fRefresher->Stop();
    fPool->Terminate();
    fPool->WaitFor();
    TCorvaneModule::Stop();
}

void TViewGenerator::GetActiveView(TViewGeneratorRequest* aRequest) {
    LogString("Active view requested");
    fPool->InsertJob(std::make_unique<TViewGeneratorActiveViewJob>(*fPool, aRequest));
}

void TViewGenerator::GetCompileView(TViewGeneratorRequest* aRequest, const std::string& aSource) {
    std::string shown = aSource.substr(0, 30);
    // Pads a short source with spaces, so the logged excerpt is 30 characters wide; the job still
    // gets the full text.
    shown.resize(30, ' ');
    LogString("Compile view requested. Source: \"" + shown + "...\"");
    fPool->InsertJob(std::make_unique<TViewGeneratorCompileJob>(*fPool, aRequest, aSource));
}

void TViewGenerator::GetGroupView(TViewGeneratorRequest* aRequest, uint32_t aGroupId, bool aRecursive) {
    // The cast keeps ids above 2147483647 positive in the log.
    LogStringFmt("Group view requested. GroupId: %d  Recursive: %s",
                 {int64_t(aGroupId), aRecursive ? "True" : "False"});
    fPool->InsertJob(std::make_unique<TViewGeneratorGroupViewJob>(*fPool, aRequest, aGroupId, aRecursive));
}

void TViewGenerator::GetNamedView(TViewGeneratorRequest* aRequest, const std::string& aName) {
    LogString("Named view requested \"" + aName + "\"");
    fPool->InsertJob(std::make_unique<TViewGeneratorNamedViewJob>(*fPool, aRequest, aName));
}

void TViewGenerator::GetResErrorView(TViewGeneratorRequest* aRequest) {
    LogString("Resource error view requested");
    fPool->InsertJob(std::make_unique<TViewGeneratorResErrorJob>(*fPool, aRequest));
}

void TViewGenerator::GetViewList(TViewGeneratorRequest* aRequest, int aSection) {
    LogStringFmt("View list requested. Section: %d", {aSection});
    fPool->InsertJob(std::make_unique<TViewGeneratorViewListJob>(*fPool, aRequest, aSection));
}

void TViewGenerator::GetViewSource(TViewGeneratorRequest* aRequest, const std::string& aName) {
    LogString("View source requested \"" + aName + "\"");
    fPool->InsertJob(std::make_unique<TViewGeneratorViewSourceJob>(*fPool, aRequest, aName));
}

// aName is matched against the view's name column, not its display name. The reply is the user
// view list, even when the deletion failed and was only logged.
void TViewGenerator::DeleteView(TViewGeneratorRequest* aRequest, const std::string& aName) {
    LogString("View delete requested");
    fPool->InsertJob(std::make_unique<TViewGeneratorDeleteJob>(*fPool, aRequest, aName));
}

// Unlike DeleteView, this finds the view by its display name. A new name that another saved view
// already has, ignoring ASCII case and outer spaces, is refused; the user view list is the reply
// either way.
void TViewGenerator::RenameView(TViewGeneratorRequest* aRequest, const std::string& aOldName,
                                const std::string& aNewName) {
    LogString("View rename requested");
    fPool->InsertJob(std::make_unique<TViewGeneratorRenameJob>(*fPool, aRequest, aOldName, aNewName));
}

} // namespace service
