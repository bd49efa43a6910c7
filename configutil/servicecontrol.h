// The utility's hold on the service through the platform's service manager: whether it is
// installed, its state, and the install, uninstall, start and stop controls.
#pragma once

#include "clientlib/services.h"

#include <cstdint>
#include <string>
#include <vector>

namespace configutil {

// The states and their texts are the client library's service controller's.
using clientlib::TServiceStatus;
using enum clientlib::TServiceStatus;

inline std::string ServiceStatusText(uint32_t aStatus) {
    return clientlib::TServiceController::StatusText(aStatus);
}

// What the main window asks of the service; tests give a fake.
class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    virtual void Refresh() = 0;
    virtual bool IsInstalled() const = 0;
    virtual uint32_t Status() const = 0;
    bool IsRunning() const { return Status() == ssRunning; }
    bool IsPaused() const { return Status() == ssPaused; }
    bool IsStopped() const { return Status() == ssStopped; }
    // Runs the service program with "/install /silent" or "/uninstall /silent" without waiting.
    virtual void Install() = 0;
    virtual void Uninstall() = 0;
    // False with the system's reason.
    virtual bool StartService(std::string& aError) = 0;
    virtual bool StopService(std::string& aError) = 0;
};

class TServiceControl : public IServiceControl {
public:
    TServiceControl(const std::string& aServiceName, const std::string& aProgram);
    ~TServiceControl() override;

    void Refresh() override;
    bool IsInstalled() const override { return fController.IsInstalled(); }
    uint32_t Status() const override;
    void Install() override { RunProgram("/install"); }
    void Uninstall() override { RunProgram("/uninstall"); }
    bool StartService(std::string& aError) override;
    bool StopService(std::string& aError) override;

    // Waits for the install and uninstall runs still going (tests, and the end of the program).
    void WaitForPrograms();

private:
    void RunProgram(const char* aVerb);
    void ReapPrograms();

    std::string fName;
    std::string fProgram;
    clientlib::TServiceController fController;
    std::vector<int> fPrograms; // install and uninstall runs not yet reaped
};

} // namespace configutil
