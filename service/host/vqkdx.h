// The service object that the service control manager drives, and the program body of corvane.
#pragma once

#include "service/host/corvanemain.h"

#include <functional>
#include <string>
#include <vector>

namespace service {

inline constexpr const char* kServiceName = "VQkdx";
inline constexpr const char* kServiceDisplayName = "Orvendal Font Management Service";
inline constexpr const char* kServiceDescription =
    "Provides font management services for applications like Inkvessel, Lettrix and Brushmoor";
inline constexpr const char* kEventLogKey = "\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\";

class TVQkdx : public foundation::TObjectEx {
public:
    using TInstanceSource = std::function<TCorvaneInstance&()>;
    // aInstance gives the instance to start; by default the process's one (TCorvane).
    explicit TVQkdx(TInstanceSource aInstance = {});
    FOUNDATION_CLASS(TVQkdx);

    bool PauseAllowed() const { return false; }

    // Raises when the service cannot start, after recording the failure.
    void ServiceStart(bool& aStarted);
    void ServiceStop(bool& aStopped);
    void ServiceShutdown();
    void ServiceAfterInstall();
    void ServiceAfterUninstall();

    TCorvaneInstance* Instance() const { return fCorvaneInstance; }
    // The pause after a failed start before it is reported (tests shorten it).
    void SetFailedStartPause(uint32_t aMilliseconds) { fFailedStartPause = aMilliseconds; }

private:
    TInstanceSource fInstanceSource;
    TCorvaneInstance* fCorvaneInstance = nullptr;
    uint32_t fFailedStartPause = 1000;
};

// The program: installs (/install), removes (/uninstall) or runs the service; /silent keeps the
// confirmations quiet. Run by hand (without the manager's flag) it stays in the foreground, shows
// its states and failures, and stops on the stop or shutdown control. The process's exit code.
int RunServiceProgram(const std::vector<std::string>& aArgs);

} // namespace service
