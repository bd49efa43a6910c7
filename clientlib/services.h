// One named service as the service control manager sees it: installed or not, its state, and the
// controls to install, start, pause, continue and stop it. The library asks it whether corvane is
// there before it opens the pipe.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <string>

namespace clientlib {

using foundation::Exception;
FOUNDATION_EXCEPTION(EServiceControllerException, Exception);

enum TServiceStatus : uint32_t {
    ssNotInstalled = 0,
    ssStopped = 1,
    ssStartPending = 2,
    ssStopPending = 3,
    ssRunning = 4,
    ssContinuePending = 5,
    ssPausePending = 6,
    ssPaused = 7,
};

class TServiceController : public foundation::TObjectEx {
public:
    TServiceController(const std::string& aPath, const std::string& aServiceName);
    FOUNDATION_CLASS(TServiceController, EServiceControllerException);

    // Looks the service up again; until then IsInstalled answers as of the last look.
    void Refresh();
    bool IsInstalled() const { return fInstalled; }
    bool IsRunning() const { return Status() == ssRunning; }
    bool IsPaused() const { return Status() == ssPaused; }
    bool IsStopped() const { return Status() == ssStopped; }
    uint32_t Status() const;
    std::string StatusMsg() const { return StatusText(Status()); }
    static std::string StatusText(uint32_t aStatus);

    // Runs the service program with "/install /silent" (or "/uninstall /silent") and reaps it; the
    // outcome is not checked.
    void Install();
    void Uninstall();
    // Failures return false with the reason; the library shows no message boxes.
    bool StartService(std::string& aError);
    bool StopService(std::string& aError);
    // The platform's services cannot be paused; a paused state is never reported.
    void PauseService() {}

    const std::string& Name() const { return fName; }

private:
    void RunProgram(const char* aVerb);

    std::string fName;
    std::string fPath;
    bool fInstalled = false;
};

} // namespace clientlib
