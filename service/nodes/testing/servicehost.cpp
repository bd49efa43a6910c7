/*
 * Runs a whole service instance inside the test's own process, on a temporary root that the
 * constructor makes and the destructor removes. The environment variable, boot id, registered
 * class lists and database managers it resets belong to the process, so two hosts must not live at
 * once. A test registers its classes after construction, may create the databases and fill the
 * catalogue, then calls Start, which polls the instance until it has started or failed. DB, Scalar
 * and Exec share one connection, which Stop closes before it frees the instance.
 */
#include "service/nodes/testing/servicehost.h"

#include "foundation/exceptionhandler.h"
#include "foundation/watchdog.h"
#include "platform/messages.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/loader.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace service::testing {

namespace {
// Numbers the hosts of one process so that their pipe names differ: the second host of process
// 4211 gets nodetest4211x2.
std::atomic<int> gHostCount{0};
} // namespace

TTestServiceHost::TTestServiceHost() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/corvane-nodes-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary root");
    fRoot = pattern;
    setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    fPipeName = "nodetest" + std::to_string(getpid()) + "x" + std::to_string(++gHostCount);
    platform::OverrideBootId("boot-" + fRoot);
    // A slow stop must never end the test process.
    foundation::TWatchDog::SetHooks(
        {[](foundation::TEventObject& aSignal, uint32_t) { return aSignal.WaitFor(foundation::INFINITE); },
         [](int) {}});
    EnsureSQLiteLoaded();
    config::Initialize();
    FinalizeDatabaseManagers();
    ModuleClassList().Clear();
    ConnectorClassList().Clear();
    PipeServerNodeClassList().Clear();
    TCorvaneInstance::SetStartupChecks({});
    TCorvaneInstance::SetEcho({});
}

TTestServiceHost::~TTestServiceHost() {
    // Members are destroyed only after this body, so the instance must be stopped here, before the
    // class lists and database managers go.
    Stop();
    ModuleClassList().Clear();
    ConnectorClassList().Clear();
    PipeServerNodeClassList().Clear();
    FinalizeDatabaseManagers();
    config::Finalize();
    foundation::TWatchDog::Finalise();
    foundation::TExceptionHandler::SetClosing(false);
    platform::OverrideBootId(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(fRoot, ec);
}

bool TTestServiceHost::CreateDatabases(std::string* aError) {
    std::string error;
    const bool created = RunDatabaseStartupChecks(error);
    if (aError) *aError = error;
    return created;
}

bool TTestServiceHost::Start(std::string* aError) {
    if (fInstance) return true;
    TPipeServerConnector::SetPipeName(fPipeName);
    // A Start after a Stop finds the connector still registered and must not add a second one.
    if (ConnectorClassList().Count() == 0) TAbstractCorvaneConnector::Register<TPipeServerConnector>();
    fInstance = std::make_unique<TCorvaneInstance>();
    fInstance->StartService();
    // 2000 rounds of 5 ms give the service at least 10 seconds; a fatal error ends the wait early.
    for (int i = 0; i < 2000; ++i) {
        const TCorvaneStatus status = fInstance->Status();
        if (status == cvsStarted) return true;
        if (status == cvsFatalError) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (aError) *aError = fInstance->LastError();
    return false;
}

void TTestServiceHost::Stop() {
    // Done even without an instance, since a test may open the connection after CreateDatabases
    // alone.
    if (fDB) {
        fDB->Disconnect();
        fDB.reset();
    }
    if (!fInstance) return;
    fInstance->StopService();
    fInstance.reset();
}

TVQKDXCommandNode* TTestServiceHost::Node(uint32_t aNodeId) {
    if (!fInstance) return nullptr;
    foundation::TLockGuard guard(fInstance->Connectors());
    for (int i = 0; i < fInstance->Connectors().Count(); ++i)
        if (auto* connector = dynamic_cast<TPipeServerConnector*>(fInstance->Connectors().Items(i)))
            return connector->Router().NodeBySig(aNodeId);
    return nullptr;
}

TSQLite3Connection& TTestServiceHost::DB() {
    if (!fDB) fDB = TMainDBMgr::NewConnection("nodetest");
    return *fDB;
}

std::string TTestServiceHost::Scalar(const std::string& aSQL) {
    std::unique_ptr<TDBResultSet> result = DB().NewResultSet();
    if (!DB().Query(std::string_view(aSQL), result.get()))
        throw std::runtime_error(aSQL + ": " + DB().GetLastError());
    TDBRow* row;
    if (!result->FetchRow(row)) return std::string();
    TDBField* field = row->GetFieldByIndex(0);
    return field->GetIsNull() ? std::string("NULL") : field->GetAsWideString();
}

void TTestServiceHost::Exec(const std::string& aSQL) {
    if (!DB().Query(std::string_view(aSQL))) throw std::runtime_error(aSQL + ": " + DB().GetLastError());
}

} // namespace service::testing
