#include "service/nodes/testing/serviceprocess.h"

#include "foundation/testing/waituntil.h"
#include "platform/service.h"
#include "service/db/config.h"
#include "service/nodes/testing/testclient.h"
#include "service/protocol/protocolconstants.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace service::testing {

namespace {

constexpr const char* kServiceName = "VQkdx";

} // namespace

bool TServiceProcess::Start(const std::string& aProgram, std::string& aError) {
    char root[] = "/tmp/corvane-service-XXXXXX";
    if (!mkdtemp(root)) {
        aError = "cannot make a machine root";
        return false;
    }
    if (const char* old = std::getenv("CORVANE_ROOT")) {
        fOldRoot = old;
        fHadRoot = true;
    }
    fRoot = root;
    setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    // The catalogue paths this process reads (a test's look into the database) were worked out
    // from the root before; a service started earlier in the same test program left them there.
    config::Finalize();
    if (!platform::InstallService({kServiceName, "Corvane", aProgram, platform::sstDemand}, aError))
        return false;
    return Run(aError);
}

bool TServiceProcess::Restart(std::string& aError) {
    if (fRoot.empty()) {
        aError = "the service was not started";
        return false;
    }
    platform::ControlServiceProcess(kServiceName, false, aError);
    if (!foundation::testing::WaitUntil(
            [] { return platform::QueryServiceState(kServiceName) == platform::svsStopped; },
            std::chrono::milliseconds(60000))) {
        aError = "the service did not stop";
        return false;
    }
    aError.clear();
    return Run(aError);
}

bool TServiceProcess::Run(std::string& aError) {
    if (!platform::StartServiceProcess(kServiceName, aError)) return false;
    if (!foundation::testing::WaitUntil(
            [] { return platform::QueryServiceState(kServiceName) == platform::svsRunning; },
            std::chrono::milliseconds(60000))) {
        aError = "the service did not report running";
        return false;
    }
    // Running is reported before the service admits clients: wait until one is admitted.
    if (!foundation::testing::WaitUntil([] { return TTestClient().Connect(kServicePipeName, 2000); },
                                        std::chrono::milliseconds(60000))) {
        aError = "the service admitted no client";
        return false;
    }
    return true;
}

void TServiceProcess::Stop() {
    if (fRoot.empty()) return;
    std::string error;
    platform::ControlServiceProcess(kServiceName, false, error);
    foundation::testing::WaitUntil(
        [] { return platform::QueryServiceState(kServiceName) == platform::svsStopped; },
        std::chrono::milliseconds(60000));
    std::error_code ignored;
    std::filesystem::remove_all(fRoot, ignored);
    fRoot.clear();
    // Whatever the test still does (a client that reconnects, a lock it takes) would make the
    // removed root again and leave it behind in /tmp: it goes to the program's own root instead.
    if (fHadRoot)
        setenv("CORVANE_ROOT", fOldRoot.c_str(), 1);
    else
        unsetenv("CORVANE_ROOT");
    config::Finalize();
}

} // namespace service::testing
