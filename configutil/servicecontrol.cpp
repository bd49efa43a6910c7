/*
 * Runs install and uninstall as separate processes and hands state queries, start and stop to the
 * controller and the platform layer. RunProgram records the pid of a run that started, Refresh
 * drops those that have ended, and the destructor waits for the rest.
 */
#include "configutil/servicecontrol.h"

#include "platform/process.h"
#include "platform/service.h"

#include <algorithm>
#include <cstring>

namespace configutil {

TServiceControl::TServiceControl(const std::string& aServiceName, const std::string& aProgram)
    : fName(aServiceName), fProgram(aProgram), fController(aProgram, aServiceName) {
    Refresh();
}

TServiceControl::~TServiceControl() {
    WaitForPrograms();
}

void TServiceControl::Refresh() {
    ReapPrograms();
    fController.Refresh();
}

uint32_t TServiceControl::Status() const {
    return fController.Status();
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
        // A true result removes the pid, so WaitForPrograms does not wait for a run already seen
        // to end.
        return platform::PollProcessExit(aPid, exitCode);
    });
}

void TServiceControl::WaitForPrograms() {
    for (int pid : fPrograms) {
        int exitCode = 0;
        platform::WaitForProcess(pid, -1, exitCode);
    }
    // Emptying the list lets the destructor follow an explicit wait without waiting for the same
    // pids again.
    fPrograms.clear();
}

} // namespace configutil
