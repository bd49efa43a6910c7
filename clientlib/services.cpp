#include "clientlib/services.h"

#include "platform/process.h"
#include "platform/service.h"

namespace clientlib {

TServiceController::TServiceController(const std::string& aPath, const std::string& aServiceName)
    : fName(aServiceName), fPath(aPath) {
    Refresh();
}

void TServiceController::Refresh() {
    fInstalled = platform::ServiceInstalled(fName);
}

uint32_t TServiceController::Status() const {
    if (!fInstalled) return ssNotInstalled;
    // Reading the state needs no rights beyond the service's status file.
    switch (platform::QueryServiceState(fName)) {
    case platform::svsStopped:
        return ssStopped;
    case platform::svsStartPending:
        return ssStartPending;
    case platform::svsStopPending:
        return ssStopPending;
    case platform::svsRunning:
        return ssRunning;
    }
    return ssNotInstalled;
}

std::string TServiceController::StatusText(uint32_t aStatus) {
    static const char* const texts[] = {"Not installed", "Stopped",          "Start pending", "Stop pending",
                                        "Running",       "Continue pending", "Pause pending", "Paused"};
    return aStatus < 8 ? texts[aStatus] : "<Unknown>";
}

void TServiceController::RunProgram(const char* aVerb) {
    if (fPath.empty()) return;
    int pid = 0;
    if (int error = platform::StartProcess(fPath, {aVerb, "/silent"}, pid); error != 0) {
        LogError("Cannot run %s %s: error %d", {fPath, std::string(aVerb), error});
        return;
    }
    // The child is reaped here; the caller learns the outcome through Refresh and IsInstalled.
    int exitCode = 0;
    platform::WaitForProcess(pid, -1, exitCode);
}

void TServiceController::Install() {
    RunProgram("/install");
}

void TServiceController::Uninstall() {
    RunProgram("/uninstall");
}

bool TServiceController::StartService(std::string& aError) {
    if (!fInstalled) return false;
    if (platform::StartServiceProcess(fName, aError)) return true;
    aError = "Failed to start service: " + aError;
    return false;
}

bool TServiceController::StopService(std::string& aError) {
    if (!fInstalled) return false;
    if (platform::ControlServiceProcess(fName, false, aError)) return true;
    aError = "Failed to stop service: " + aError;
    return false;
}

} // namespace clientlib
