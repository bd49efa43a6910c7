/*
 * Runs the start-up as a state machine driven by a timer: Timer calls RunStep, which performs the
 * step in fStep and, unless that step has to wait, moves on by one. SetStatus not only reports to
 * the host; for failures it also changes the step and the interval, so reporting an error
 * redirects the run. Steps below 900 are subject to the abort flag and the time limit, 998 leads
 * to 999, which calls OnTerminate, and 2011 stays where it is.
 */
#include "app/client/starter.h"

#include "app/client/log.h"

#include <ctime>

namespace app {

namespace {
constexpr uint32_t kFailed = 998, kTerminate = 999, kFrozen = 2011;
} // namespace

uint32_t TLettrixStarter::SystemTicks() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

TLettrixStarter::TLettrixStarter(IStarterClient& aClient, TTickSource aTicks)
    : fClient(aClient), fTicks(aTicks ? std::move(aTicks) : TTickSource(&SystemTicks)) {
    fStart = fTicks();
    // A first reading of 60000, one minute after the system started, allows 150 seconds; from
    // 250000 on the limit is 30 seconds.
    fLimit = fStart >= 250000 ? 30000 : 150000;
}

void TLettrixStarter::SetTimer(bool aEnabled, uint32_t aInterval) {
    fEnabled = aEnabled;
    fInterval = aInterval;
    // An interval of 0 is reported as off even when aEnabled is true, which is how the frozen
    // state stops the ticks.
    if (OnTimerChanged) OnTimerChanged(fEnabled && fInterval > 0, fInterval);
}

void TLettrixStarter::Start() {
    SetTimer(true, fInterval);
    SetStatus("Initializing...", ssInfo);
}

void TLettrixStarter::SetStatus(const std::string& aMsg, TStarterStatus aStatus) {
    if (aStatus == ssFail || aStatus == ssInvalidStep) {
        // If a step fails and RunStep then adds one, 998 is already 999 when the next tick comes 8
        // seconds later.
        fStep = kFailed;
        fInterval = 8000;
    } else if (aStatus == ssOops) {
        fStep = kFrozen;
        fInterval = 0;
    }
    if (OnStatus) OnStatus(aMsg, aStatus);
}

void TLettrixStarter::Timer() {
    // Turned off first so that a tick cannot start a second step inside this one. The later calls
    // read fInterval again, so a wait chosen by the step takes effect. An exception skips the
    // increment in RunStep, but the ticks still go on.
    SetTimer(false, fInterval);
    try {
        RunStep();
    } catch (...) {
        SetTimer(true, fInterval);
        throw;
    }
    SetTimer(true, fInterval);
}

void TLettrixStarter::Proceed() {
    if (fEnabled && fInterval == 500 && (fStep == 0 || fStep == 8)) Timer();
}

void TLettrixStarter::Reset() {
    Log(kLogTag, "-- RESETTING STARTER --");
    // fStart is left alone, so the time limit keeps running across restarts.
    fStep = 0;
    SetTimer(false, 1000);
    try {
        fClient.Disconnect();
    } catch (...) {
        SetTimer(true, fInterval);
        throw;
    }
    SetTimer(true, fInterval);
}

bool TLettrixStarter::AwaitStatus() {
    switch (fClient.Status()) {
    case csDisconnected:
        switch (fClient.DisconnectReason()) {
        case cdrStarting:
            Log(kLogTag, "Disconnected because service is still starting");
            SetStatus("The font service is still starting...", ssPause);
            Reset();
            // False keeps RunStep from adding one to the step 0 that Reset has just set.
            return false;
        case cdrStopping:
            Log(kLogTag, "Disconnected because service is shutting down");
            SetStatus("Failed to connect; font service is shutting down...", ssFail);
            // True despite the failure: the step is already 998, and the increment takes it on to
            // 999.
            return true;
        case cdrFatalError:
            // The service's error ended the connection before this tick saw the fatal status:
            // the same end, rather than waiting for the overall time-out.
            Log(kLogTag, "FATAL ERROR");
            SetStatus("Failed to connect to the font service.", ssOops);
            return false;
        default:
            Log(kLogTag, "Disconnected for unknown reason");
            return false;
        }
    case csConnecting:
        return false;
    case csConnected:
        Log(kLogTag, "Connected !!");
        return false;
    case csReadyToRock:
        Log(kLogTag, "Ready to rock !");
        SetStatus("Loading settings...", ssInfo);
        return true;
    case csFatalError:
        Log(kLogTag, "FATAL ERROR");
        SetStatus("Failed to connect to the font service.", ssOops);
        return false;
    }
    return false;
}

void TLettrixStarter::RunStep() {
    // This sets the step to 998, so the time limit below no longer applies and the switch takes
    // the failed case in the same tick.
    if (fAbort && fStep < 900) SetStatus("Aborted by user.", ssFail);
    // An unsigned difference stays right across the wrap of the 32-bit tick count.
    if (fStep < 900 && uint32_t(fTicks() - fStart) > fLimit) {
        // For example, a start at 4294967000 and a reading of 500 after the wrap are 796 ms apart.
        // The return skips the increment, so 998 gets a tick of its own before 999.
        SetStatus("Failed to start Lettrix.", ssFail);
        return;
    }
    bool advance = true;
    switch (fStep) {
    case 0:
        Log(kLogTag, "-- STEP 0 --");
        fInterval = 10;
        break;
    case 1:
        Log(kLogTag, "-- STEP 1 -- Load library");
        if (!fClient.LoadLibrary())
            SetStatus("Unable to load the font service library! Please re-install Lettrix.", ssFail);
        break;
    case 2:
        Log(kLogTag, "-- STEP 2 -- Check for service installation");
        if (!fClient.IsServiceInstalled())
            SetStatus("The font service is not installed! Please re-install Lettrix.", ssFail);
        break;
    case 3:
        Log(kLogTag, "-- STEP 3 -- Check for service running");
        if (!fClient.IsServiceRunning()) {
            SetStatus("The font service is not running!", ssFail);
            SetStatus("Please run Quorlane.exe or contact customer support.", ssFail);
        }
        break;
    case 4:
        Log(kLogTag, "-- STEP 4 -- Connecting");
        SetStatus("Connecting to the font service...", ssInfo);
        if (!fClient.Connect())
            SetStatus("Failed to connect to the font service: \"" + fClient.LastError() + "\"", ssFail);
        break;
    case 5:
        Log(kLogTag, "-- STEP 5 -- Awaiting status \"" + std::to_string(int(fClient.Status())) + "\"");
        advance = AwaitStatus();
        break;
    case 6:
        Log(kLogTag, "-- STEP 6 -- Check for settings loaded");
        if (fClient.SettingsLoaded()) {
            Log(kLogTag, "Yep! got everything I need to start!");
            fClient.NotifyModuleSettingsChanged();
        } else {
            advance = false;
        }
        break;
    case 7:
        Log(kLogTag, "-- STEP 7 -- All done!");
        SetStatus("Starting Lettrix...", ssOk);
        fInterval = 500;
        break;
    case kFailed:
    case kFrozen:
        break;
    case kTerminate:
        if (OnTerminate) OnTerminate();
        break;
    default:
        SetStatus("", ssInvalidStep);
        break;
    }
    // The bound keeps a frozen start at 2011.
    if (advance && fStep < 2000) ++fStep;
}

} // namespace app
