#include "configutil/servicecontrol.h"

#include "platform/process.h"
#include "platform/service.h"

#include <algorithm>
#include <cstring>

namespace configutil {

std::string ServiceStatusText(uint32_t aStatus) {
    static const char* const texts[] = {"Not installed", "Stopped",          "Start pending", "Stop pending",
                                        "Running",       "Continue pending", "Pause pending", "Paused"};
    return aStatus < 8 ? texts[aStatus] : "<Unknown>";
}

TServiceControl::TServiceControl(const std::string& aServiceName, const std::string& aProgram)
    : fName(aServiceName), fProgram(aProgram) {
    Refresh();
}

TServiceControl::~TServiceControl() {
    WaitForPrograms();
}

void TServiceControl::Refresh() {
    ReapPrograms();
    fInstalled = platform::ServiceInstalled(fName);
}

uint32_t TServiceControl::Status() const {
    if (!fInstalled) return ssNotInstalled;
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

bool TServiceControl::StartService(std::string& aError) {
    return platform::StartServiceProcess(fName, aError);
}

bool TServiceControl::StopService(std::string& aError) {
    return platform::ControlServiceProcess(fName, false, aError);
}

void TServiceControl::RunProgram(const char* aVerb) {
    int pid = 0;
    // The program reports nothing back: the next refresh shows what it did.
    if (platform::StartProcess(fProgram, {aVerb, "/silent"}, pid) == 0) fPrograms.push_back(pid);
}

void TServiceControl::ReapPrograms() {
    std::erase_if(fPrograms, [](int aPid) {
        int exitCode = 0;
        return platform::PollProcessExit(aPid, exitCode);
    });
}

void TServiceControl::WaitForPrograms() {
    for (int pid : fPrograms) {
        int exitCode = 0;
        platform::WaitForProcess(pid, -1, exitCode);
    }
    fPrograms.clear();
}

} // namespace configutil
