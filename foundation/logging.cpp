#include "foundation/logging.h"

#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/module.h"
#include "platform/crash.h"

#include "foundation/threadlist.h"
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace foundation {

namespace {

struct TStandardTag {
    const char* Name;
    int Tag;
};

// Registered by the client thread at its start, in this order.
constexpr TStandardTag kStandardTags[] = {
    {"Info", ltInfo},
    {"Console", ltConsole},
    {"FontIssue", ltFontIssue},
    {"Warning", ltWarning},
    {"Error", ltError},
    {"Fatal", ltFatal},
    {"Performance", ltPerformance},
    {"Garbage", ltGarbage},
    {"Thread", ltThread},
    {"SQLite", ltSQLite},
    {"Progress", ltProgress},
    {"Object", ltObject},
    {"Order", ltOrder},
    {"Communication", ltCommunication},
    {"Important", ltImportant},
    {"UIObjects", ltUIObjects},
};

std::mutex gInfoLock;
TLogProgramInfo gInfo;

TLogProgramInfo ProgramInfo() {
    std::lock_guard<std::mutex> guard(gInfoLock);
    TLogProgramInfo info = gInfo;
    if (!info.ProgramPath) info.ProgramPath = [] { return ProgramFileName(); };
    if (!info.Title) info.Title = [] { return ProgramVersionInfo().ProductName; };
    if (!info.VersionText)
        info.VersionText = [] {
            TVersionRec v = ProgramVersionInfo().FileVersionEx;
            return Format("Version %d.%d (build %d)", {v.Major, v.Minor, v.Build});
        };
    if (!info.ThreadLines)
        info.ThreadLines = [] {
            std::vector<std::string> lines;
            GlobalThreadList().Output(lines);
            return lines;
        };
    return info;
}

std::string FileNameWithoutExtension(const std::string& aPath) {
    std::string name = aPath.substr(aPath.find_last_of('/') + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "Thursday, December 17, 2026, at 06:37 PM"
std::string StartTimeText() {
    time_t now = time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    return Format("%s, %s %d, %d, at %.2d:%.2d %s",
                  {kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, hour, tm.tm_min,
                   tm.tm_hour < 12 ? "AM" : "PM"});
}

// Frees the client at exit if the program did not finalise its units: the client thread must end
// before the statics it reads go.
void StopClientAtExit() {
    if (TLogClientSingleton::GetState() != TLogClientSingleton::ssAlive) return;
    try {
        TLogClientSingleton::FreeInstance();
    } catch (...) {
    }
}

} // namespace

TLogClientOwner::TLogClientOwner() {
    // Statics are destroyed at exit in the reverse order of their making, and the exit handler
    // registered below only stops the client before those made earlier. So the program
    // information the thread reads (names, version block, thread overview) is made here first,
    // not lazily by the thread while the program may already be leaving.
    try {
        TLogProgramInfo info = ProgramInfo();
        info.Title();
        info.ProgramPath();
        info.VersionText();
        info.ThreadLines();
    } catch (...) {
        // The thread reads it again and copes with a failure there.
    }
    fClient = TThreadEx::Create<TLogClient>();
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(StopClientAtExit); });
}

TLogClient::TLogClient(bool aLogOutput, const std::string& aPipeName)
    : TThreadEx("TLogClient", false), fLogOutput(aLogOutput),
      fPipeClient(std::make_unique<TPipeClient>("", aPipeName)) {
    timespec ts{};
    fIsHighResolution = clock_getres(CLOCK_MONOTONIC, &ts) == 0 && ts.tv_sec == 0 && ts.tv_nsec <= 1000;
    fFrequency = fIsHighResolution ? 1000000000 : 1000;
    fStart = ClockNow();
    fActive = true;
    LogString("TLogClient Created", ltThread);
}

void TLogClient::TerminatedSet() {
    if (fFarewellFiled.exchange(true)) return;
    LogString("TLogClient Gotta go now...", ltThread);
    for (const std::string& line : ProgramInfo().ThreadLines())
        LogString(line, ltThread);
    // Only now: a wake-up by the lines above must not end the thread before they are all queued.
    fLeaving.store(true);
    fEventObject.Signal();
}

void TLogClient::BeforeDestruction() {
    {
        std::lock_guard<std::mutex> guard(fCriticalSection);
        fActive = false;
    }
    TThreadEx::BeforeDestruction();
}

int64_t TLogClient::ClockNow() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (fIsHighResolution) return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TLogClient::Execute() {
    try {
        for (const TStandardTag& tag : kStandardTags)
            LogCommand(Format(std::string("Tag=%d:") + tag.Name, {tag.Tag}), 0);
        TLogProgramInfo info = ProgramInfo();
        std::string path = info.ProgramPath();
        LogString(SafeFormat("Started %s at %s", {info.Title(), StartTimeText()}), 0);
        LogString(path, 0);
        LogString(FileNameWithoutExtension(path), 0);
        LogString(info.VersionText(), 0);
        Flush();
        for (;;) {
            fEventObject.WaitFor(INFINITE);
            bool leaving = fLeaving.load();
            Flush();
            if (leaving) break;
        }
        CloseConnection();
    } catch (...) {
        // The log must never take the program down; messages filed from now on stay queued.
    }
}

void TLogClient::Flush() {
    std::vector<std::unique_ptr<TNamedPipeObject>> taken;
    {
        std::lock_guard<std::mutex> guard(fCriticalSection);
        taken.swap(fLogMessages);
    }
    for (auto& message : taken)
        Send(*message);
}

void TLogClient::Send(TNamedPipeObject& aMessage) {
    if (fLogSignature == 0) OpenConnection();
    if (fLogSignature == 0) return;
    aMessage.ConnectID = fLogSignature;
    fPipeClient->SendMessage(aMessage);
}

void TLogClient::OpenConnection() {
    if (!fLogOutput) return;
    // Each message is its own transaction; the signature names this client's session with the viewer.
    fLogSignature =
        (uint32_t(platform::MainThreadId()) * 2654435761u) ^ uint32_t(fStart) ^ uint32_t(fStart >> 32);
    if (fLogSignature == 0) fLogSignature = 1;
}

void TLogClient::CloseConnection() {
    fLogSignature = 0;
}

void TLogClient::Queue(TMessageType aType, int aTag, const std::string& aText) {
    if (!fLogOutput) return;
    auto message = std::make_unique<TNamedPipeObject>();
    message->ThreadID = platform::CurrentThreadId();
    message->Time = ClockNow() - fStart;
    message->MessageType = aType;
    message->Tag = uint32_t(aTag);
    message->LogMessage = aText;
    {
        std::lock_guard<std::mutex> guard(fCriticalSection);
        if (!fActive) return;
        fLogMessages.push_back(std::move(message));
    }
    fEventObject.Signal();
}

void TLogClient::LogCommand(const std::string& aString, int aTag) {
    Queue(mtCommand, aTag, aString);
}

int TLogClient::LogRegTag(const std::string& aName) {
    int tag;
    {
        std::lock_guard<std::mutex> guard(fCriticalSection);
        for (size_t i = 0; i < fRegLogTags.size(); ++i)
            if (SameText(fRegLogTags[i], aName)) return int(i) + 1000;
        fRegLogTags.push_back(aName);
        tag = int(fRegLogTags.size() - 1) + 1000;
    }
    LogCommand(SafeFormat("Tag=%d:%s", {tag, aName}), 0);
    return tag;
}

void TLogClient::LogAlert(const std::string& aString, int aTag) {
    Queue(mtAlert, aTag, aString);
}
void TLogClient::LogAlert(std::string_view aFormat, const TVarRecs& aArgs, int aTag) {
    if (fLogOutput) LogAlert(SafeFormat(aFormat, aArgs), aTag);
}
void TLogClient::LogString(const std::string& aString, int aTag) {
    Queue(mtInformation, aTag, aString);
}
void TLogClient::LogString(std::string_view aFormat, const TVarRecs& aArgs, int aTag) {
    if (fLogOutput) LogString(SafeFormat(aFormat, aArgs), aTag);
}
void TLogClient::WatchValue(const std::string& aName, const std::string& aValue) {
    Queue(mtWatch, 0, aName + "=" + aValue);
}
void TLogClient::TouchCounter(const std::string& aName) {
    Queue(mtCounterTouch, 0, aName);
}
void TLogClient::ReleaseCounter(const std::string& aName) {
    Queue(mtCounterRelease, 0, aName);
}

bool TLogClient::Active() const {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    return fActive;
}

void TLogClient::SetActive(bool aValue) {
    {
        std::lock_guard<std::mutex> guard(fCriticalSection);
        fActive = aValue;
        if (!aValue) fLogMessages.clear();
    }
    LogString(std::string("Set TLogClient.Active to ") + (aValue ? "-1" : "0"), 0);
}

size_t TLogClient::QueuedCount() const {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    return fLogMessages.size();
}

namespace {

// The base object's log helpers, forwarded to the collector. Logging never raises into the code
// that logs, not even once the client is gone at shut-down.
class TCollectorSink : public ILogSink {
public:
    int RegLogTag(const std::string& aName) override {
        try {
            return TLogCollector::RegLogTag(aName);
        } catch (...) {
            return 0;
        }
    }
    void LogWarning(const std::string& aText) override {
        Quietly([&] { TLogCollector::LogWarning(aText); });
    }
    void LogError(const std::string& aText) override {
        Quietly([&] { TLogCollector::LogError(aText); });
    }
    void LogFatal(const std::string& aText) override {
        Quietly([&] { TLogCollector::LogFatal(aText); });
    }
    void LogCommand(const std::string& aText, int aTag) override {
        Quietly([&] { TLogCollector::LogCommand(aText, aTag); });
    }

private:
    template <class F> static void Quietly(F aCall) {
        try {
            aCall();
        } catch (...) {
        }
    }
};

TCollectorSink gSink;

// The collector as a base object, for the operations that go through the base object's helpers.
const TObjectEx& CollectorObject() {
    static const TObjectEx object;
    return object;
}

void LoggingUnit(TInitializerEvent aEvent) {
    switch (aEvent) {
    case ieRegister:
        TUnitInitializer::Register(LoggingUnit, 0);
        break;
    case ieInitialize:
        break; // the client is created on first use
    case ieFinalize:
        TLogClientSingleton::FreeInstance();
        break;
    }
}

// A module loaded after the program initialised cannot register any more; it then frees nothing.
[[maybe_unused]] const bool gRegistered = [] {
    try {
        LoggingUnit(ieRegister);
    } catch (const Exception&) {
    }
    return true;
}();

} // namespace

void TLogCollector::InstallLogSink() {
    SetLogSink(&gSink);
}

int TLogCollector::RegLogTag(const std::string& aName) {
    return Client().LogRegTag(aName);
}
void TLogCollector::LogCommand(const std::string& aString, int aTag) {
    Client().LogCommand(aString, aTag);
}
void TLogCollector::LogAlert(const std::string& aString, int aTag) {
    Client().LogAlert(aString, aTag);
}
void TLogCollector::LogAlert(std::string_view aFormat, const TVarRecs& aArgs, int aTag) {
    Client().LogAlert(aFormat, aArgs, aTag);
}
void TLogCollector::LogString(const std::string& aString, int aTag) {
    Client().LogString(aString, aTag);
}
void TLogCollector::LogString(std::string_view aFormat, const TVarRecs& aArgs, int aTag) {
    Client().LogString(aFormat, aArgs, aTag);
}
void TLogCollector::LogWarning(const std::string& aString) {
    LogString(aString, ltWarning);
}
void TLogCollector::LogWarning(std::string_view aFormat, const TVarRecs& aArgs) {
    LogString(aFormat, aArgs, ltWarning);
}
void TLogCollector::LogError(const std::string& aString) {
    LogString(aString, ltError);
}
void TLogCollector::LogError(std::string_view aFormat, const TVarRecs& aArgs) {
    LogString(aFormat, aArgs, ltError);
}

void TLogCollector::LogFatal(const std::string& aString) {
    TExceptionHandler::StoreException(aString);
    Client().LogAlert(aString, ltFatal);
}

void TLogCollector::LogFatal(std::string_view aFormat, const TVarRecs& aArgs) {
    CollectorObject().LogFatal(SafeFormat(aFormat, aArgs));
}

void TLogCollector::WatchValue(const std::string& aName, int64_t aValue) {
    WatchValue(aName, std::to_string(aValue));
}
void TLogCollector::WatchValue(const std::string& aName, const std::string& aValue) {
    Client().WatchValue(aName, aValue);
}
void TLogCollector::WatchValue(std::string_view aFormat, const TVarRecs& aArgs, const std::string& aValue) {
    Client().WatchValue(SafeFormat(aFormat, aArgs), aValue);
}
void TLogCollector::TouchCounter(const std::string& aName) {
    Client().TouchCounter(aName);
}
void TLogCollector::TouchCounter(std::string_view aFormat, const TVarRecs& aArgs) {
    Client().TouchCounter(SafeFormat(aFormat, aArgs));
}
void TLogCollector::ReleaseCounter(const std::string& aName) {
    Client().ReleaseCounter(aName);
}
void TLogCollector::ReleaseCounter(std::string_view aFormat, const TVarRecs& aArgs) {
    Client().ReleaseCounter(SafeFormat(aFormat, aArgs));
}
void TLogCollector::CleanUp() {
    CollectorObject().LogCommand("CleanUp", 0);
}

void SetLogProgramInfo(TLogProgramInfo aInfo) {
    std::lock_guard<std::mutex> guard(gInfoLock);
    gInfo = std::move(aInfo);
}

} // namespace foundation
