// The real corvane in a process of its own on a fresh machine root, installed and started as the
// service manager starts it, for tests whose own process must hold nothing of the service (the
// client library's reload test, the desktop program's start-up against the real service).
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

private:
    bool Run(std::string& aError);
    std::string fRoot;
    // CORVANE_ROOT before Start (the test program's own root); unset when it was.
    std::string fOldRoot;
    bool fHadRoot = false;
};

} // namespace service::testing
