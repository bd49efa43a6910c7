#include "service/host/vqkdx.h"

#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/versioninfo.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/sync.h"
#include "platform/system.h"

#include <cstdio>
#include <strings.h>

namespace service {

using foundation::TExceptionHandler;

TVQkdx::TVQkdx(TInstanceSource aInstance) : fInstanceSource(std::move(aInstance)) {
    if (!fInstanceSource) fInstanceSource = []() -> TCorvaneInstance& { return TCorvane::Instance(); };
}

void TVQkdx::ServiceStart(bool& aStarted) {
    LogStringFmt("Thread=%d:%s", {int(platform::CurrentThreadId()), "TService"});
    TExceptionHandler::ReInit();
    try {
        fCorvaneInstance = &fInstanceSource();
        fCorvaneInstance->StartService();
    } catch (const std::exception& e) {
        // A failed start is a failure in the event log, whatever the platform's event type said.
        platform::ReportServiceEvent(kServiceName, platform::setError,
                                     std::string("The Corvane failed to start. Error: ") + e.what());
        LogFatal("Service failed to start because: %s", {e.what()});
        foundation::TThreadEx::Sleep(fFailedStartPause);
        throw;
    }
    aStarted = true;
}

void TVQkdx::ServiceStop(bool& aStopped) {
    LogString("TVQkdx.ServiceStop");
    if (fCorvaneInstance) {
        fCorvaneInstance->StopService();
        fCorvaneInstance = nullptr;
    }
    aStopped = true;
}

void TVQkdx::ServiceShutdown() {
    LogString("TVQkdx.ServiceShutdown");
    if (fCorvaneInstance) {
        fCorvaneInstance->StopService();
        fCorvaneInstance = nullptr;
    }
}

void TVQkdx::ServiceAfterInstall() {
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        // The manager made this key while installing; without it there is nothing to describe.
        if (reg.OpenKey(platform::ServiceKey(kServiceName), false))
            reg.WriteString("Description", kServiceDescription);
    }
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    bool registered =
        reg.OpenKey(std::string(kEventLogKey) + kServiceName, true) &&
        reg.WriteString("EventMessageFile",
                        platform::ShellFolderPath(platform::TShellFolder::System) + "vqglyphrane.dll") &&
        reg.WriteInteger("TypesSupported", 7);
    if (!registered)
        platform::ReportServiceEvent(kServiceName, platform::setWarning,
                                     "EnableCorrectEventViewerLogMessages requires administrative rights.");
    platform::ReportServiceEvent(kServiceName, platform::setSuccess, "The Corvane is installed.");
}

void TVQkdx::ServiceAfterUninstall() {
    platform::ReportServiceEvent(kServiceName, platform::setSuccess, "The Corvane is uninstalled.");
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    std::string key = std::string(kEventLogKey) + kServiceName;
    if (reg.KeyExists(key)) reg.DeleteKey(key);
}

namespace {

bool HasSwitch(const std::vector<std::string>& aArgs, const char* aName) {
    for (size_t i = 1; i < aArgs.size(); ++i) {
        const std::string& arg = aArgs[i];
        if (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && strcasecmp(arg.c_str() + 1, aName) == 0)
            return true;
    }
    return false;
}

bool HasArg(const std::vector<std::string>& aArgs, const std::string& aArg) {
    for (size_t i = 1; i < aArgs.size(); ++i)
        if (aArgs[i] == aArg) return true;
    return false;
}

int Install(TVQkdx& aService, const std::vector<std::string>& aArgs, bool aSilent) {
    std::string error;
    std::string image = platform::ProgramFilePath();
    if (image.empty() && !aArgs.empty()) image = aArgs[0];
    if (!platform::InstallService({kServiceName, kServiceDisplayName, image, platform::sstAutomatic},
                                  error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    aService.ServiceAfterInstall();
    if (!aSilent) std::printf("Service installed successfully\n");
    return 0;
}

int Uninstall(TVQkdx& aService, bool aSilent) {
    std::string error;
    if (!platform::UninstallService(kServiceName, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    aService.ServiceAfterUninstall();
    if (!aSilent) std::printf("Service uninstalled successfully\n");
    return 0;
}

// aServed is set once the service has reported itself running: its way out reports it stopped.
int Run(TVQkdx& aService, bool aByHand, bool& aServed) {
    if (aByHand)
        TCorvaneInstance::SetEcho({[](const std::string& aText) {
                                       std::printf("%s\n", aText.c_str());
                                       std::fflush(stdout);
                                   },
                                   [](const std::string& aText) {
                                       std::fprintf(stderr, "%s\n", aText.c_str());
                                       std::fflush(stderr);
                                   }});
    bool started = false;
    try {
        aService.ServiceStart(started);
    } catch (const std::exception& e) {
        // The state stays as it was: it may be that of the copy that is running.
        std::fprintf(stderr, "%s\n", e.what());
        std::fflush(stderr);
        return 1;
    }
    platform::ReportServiceStatus(kServiceName, platform::svsRunning);
    aServed = true;
    platform::TServiceControl control = platform::WaitForServiceControl();
    platform::ReportServiceStatus(kServiceName, platform::svsStopPending);
    if (control == platform::TServiceControl::Stop) {
        bool stopped = false;
        aService.ServiceStop(stopped);
    } else {
        aService.ServiceShutdown();
    }
    return 0;
}

} // namespace

int RunServiceProgram(const std::vector<std::string>& aArgs) {
    // Answered before anything starts, so that asking a packaged install its version runs no service.
    if (HasArg(aArgs, "--version")) {
        std::printf("corvane %s\n", foundation::CompiledVersionInfo().FileVersionEx.ToString().c_str());
        return 0;
    }
    if (HasArg(aArgs, "--help")) {
        std::printf("Usage: corvane [--service-manager]\n"
                    "       corvane /install | /uninstall [/silent]\n"
                    "       corvane --version | --help\n"
                    "Runs the font-management service in the foreground; see corvane(1).\n");
        return 0;
    }
    TExceptionHandler::StoreInfo("Corvane", "Initialize");
    foundation::TUnitInitializer::RegisterDone();
    foundation::TUnitInitializer::Initialize();
    TExceptionHandler::SetSilent(true);

    int exitCode = 0;
    bool served = false;
    {
        TVQkdx service;
        const bool silent = HasSwitch(aArgs, "silent");
        if (HasSwitch(aArgs, "install"))
            exitCode = Install(service, aArgs, silent);
        else if (HasSwitch(aArgs, "uninstall"))
            exitCode = Uninstall(service, silent);
        else
            exitCode = Run(service, !HasArg(aArgs, platform::kServiceManagerFlag), served);
    }

    foundation::TObjectEx().LogString("End of program.");
    TExceptionHandler::StoreInfo("Corvane", "Done");
    foundation::TUnitInitializer::Finalize();
    TCorvaneInstance::SetEcho({});
    // Only now, with the instance freed and its databases closed, is the service stopped: a tool
    // that waits for this state may move the data folders.
    if (served) platform::ReportServiceStatus(kServiceName, platform::svsStopped);
    return exitCode;
}

} // namespace service
