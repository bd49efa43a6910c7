// pellmor: the per-session proxy that does the service's session work as the logged-on user.
#include "clientlib/export.h"
#include "foundation/initializer.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"
#include "proxy/log.h"
#include "proxy/mainform.h"

#include <csignal>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // Stop requests from the session arrive as signals; they close the window like the control
    // message does. Blocked before any thread exists, so that only the loop sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);

    foundation::TUnitInitializer::RegisterDone();
    foundation::TUnitInitializer::Initialize();
    foundation::TMainThread::SetId(platform::CurrentThreadId());
    proxy::ForwardSharedLog();
    platform::NamedMutex running; // tells the desktop program that a proxy runs
    bool existed = false;
    if (int error = running.Open(clientlib::kProxyRunningMutex, 0600, existed, platform::TMutexScope::User))
        proxy::Log("Pellmor", "The running mutex could not be created: " + std::string(std::strerror(error)));

    // The window of the original stays hidden here: "/vqdebug" has no window to show.
    if (argc > 1 && std::strcmp(argv[1], "/vqdebug") == 0) proxy::Log("Pellmor", "Debug mode");
    {
        proxy::TMainForm form;
        form.Run(signals);
    }
    proxy::Log("Pellmor", "End of program.");
    foundation::TUnitInitializer::Finalize();
    if (signals >= 0) close(signals);
    return 0;
}
