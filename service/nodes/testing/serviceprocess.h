// The real corvane in a process of its own on a fresh machine root, installed and started as the
// service manager starts it, for tests whose own process must hold nothing of the service (the
// client library's reload test, the desktop program's start-up against the real service). The
// service ends with the test program: a program that dies without stopping it (a crash, a kill, a
// leaked fixture) leaves no service running on its temporary root, and no root behind.
#pragma once

#include <string>

namespace service::testing {

class TServiceProcess {
public:
    ~TServiceProcess() { Stop(); }

    // Makes a fresh root (and points CORVANE_ROOT at it), installs aProgram as the service and
    // starts it; true once it admits clients, false with the reason otherwise.
    bool Start(const std::string& aProgram, std::string& aError);
    // Stops the service, waits until it has stopped, removes the root and points CORVANE_ROOT back
    // where it was before Start.
    void Stop();
    // Stops the service and starts it again on the same root, as a machine restart would.
    bool Restart(std::string& aError);
    const std::string& Root() const { return fRoot; }
    // The running service's process id; 0 when there is none.
    int Pid() const { return fPid; }

private:
    bool Run(std::string& aError);
    // Starts the watcher that stops the service and removes the root once this process has ended
    // without standing it down.
    bool StartGuard(std::string& aError);
    // Stands the watcher down (the service has stopped) or, with aKill, lets it end the service now.
    void EndGuard(bool aKill);
    int fPid = 0;
    int fGuardPid = 0;
    int fGuardFd = -1;
    std::string fRoot;
    // CORVANE_ROOT before Start (the test program's own root); unset when it was.
    std::string fOldRoot;
    bool fHadRoot = false;
};

} // namespace service::testing
