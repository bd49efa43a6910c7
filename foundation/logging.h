// Diagnostics for an outside log viewer: the collector files messages under log tags, the one log
// client thread of the process queues them and sends them one by one through the log pipe.
//
// Log output is a build option (CORVANE_LOGGING). Without it the operations that would queue a
// message or open a connection with the viewer are empty, so nothing is ever written to the pipe;
// the client thread, tag registration and the error report of LogFatal run in every build.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/pipesclient.h"
#include "foundation/pipestypes.h"
#include "foundation/singleton.h"
#include "foundation/synchronisation.h"
#include "foundation/threadex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

#ifdef CORVANE_LOGGING
constexpr bool kLogOutput = true;
#else
constexpr bool kLogOutput = false;
#endif

constexpr const char* kLogPipeName = "VQ_LogServer_1";

// The log client thread. Create it with TThreadEx::Create<TLogClient>(...); freeing it files its
// farewell, and the thread flushes a last time before it ends.
class TLogClient : public TThreadEx {
public:
    // aLogOutput: whether filing queues and sends (the build option unless a test says otherwise).
    explicit TLogClient(bool aLogOutput = kLogOutput, const std::string& aPipeName = kLogPipeName);
    TLogClient(const TLogClient&) = delete;
    TLogClient& operator=(const TLogClient&) = delete;
    FOUNDATION_CLASS(TLogClient);

    // The base object's helpers of the same names stay reachable beside the client's own.
    using TThreadEx::LogAlert;
    using TThreadEx::LogCommand;
    using TThreadEx::LogString;
    void LogCommand(const std::string& aString, int aTag);
    int LogRegTag(const std::string& aName);
    void LogAlert(const std::string& aString, int aTag);
    void LogAlert(std::string_view aFormat, const TVarRecs& aArgs, int aTag);
    void LogString(const std::string& aString, int aTag);
    void LogString(std::string_view aFormat, const TVarRecs& aArgs, int aTag);
    void WatchValue(const std::string& aName, const std::string& aValue);
    void TouchCounter(const std::string& aName);
    void ReleaseCounter(const std::string& aName);

    bool Active() const;
    void SetActive(bool aValue);
    bool Instant() const { return fInstant; }
    void SetInstant(bool aValue) { fInstant = aValue; }

    // Messages waiting for the client thread.
    size_t QueuedCount() const;
    TPipeClient& PipeClient() { return *fPipeClient; }

protected:
    void Execute() override;
    // Files the farewell and wakes the thread for its last flush.
    void TerminatedSet() override;
    void BeforeDestruction() override;

private:
    void Flush();
    void Send(TNamedPipeObject& aMessage);
    void OpenConnection();
    void CloseConnection();
    void Queue(TMessageType aType, int aTag, const std::string& aText);
    int64_t ClockNow() const;

    bool fLogOutput;
    std::unique_ptr<TPipeClient> fPipeClient;
    mutable std::mutex fCriticalSection;
    TEventObject fEventObject{"TLogClient.fEventObject", false, true};
    std::atomic<bool> fFarewellFiled{false};
    // Set once the farewell is queued: the thread's next wake-up is its last.
    std::atomic<bool> fLeaving{false};
    std::vector<std::unique_ptr<TNamedPipeObject>> fLogMessages;
    int64_t fStart = 0;
    int64_t fFrequency = 1000;
    bool fIsHighResolution = false;
    uint32_t fLogSignature = 0;
    bool fActive = false;
    bool fInstant = false;
    std::vector<std::string> fRegLogTags;
};

// Holds the log client thread for the singleton: built and freed the way threads are. At exit the
// client is stopped before the statics it reads are destroyed (see the constructor).
class TLogClientOwner {
public:
    TLogClientOwner();
    TThreadExPtr<TLogClient> fClient;
};

// The holder of the process's single log client.
using TLogClientSingleton = TSingleton<TLogClientOwner>;

// The process's log client behind class operations; the first call creates it.
class TLogCollector {
public:
    static int RegLogTag(const std::string& aName);
    static void LogCommand(const std::string& aString, int aTag);
    static void LogAlert(const std::string& aString, int aTag);
    static void LogAlert(std::string_view aFormat, const TVarRecs& aArgs, int aTag);
    static void LogString(const std::string& aString, int aTag);
    static void LogString(std::string_view aFormat, const TVarRecs& aArgs, int aTag);
    static void LogWarning(const std::string& aString);
    static void LogWarning(std::string_view aFormat, const TVarRecs& aArgs);
    static void LogError(const std::string& aString);
    static void LogError(std::string_view aFormat, const TVarRecs& aArgs);
    // Stores an error report, then files the text as an alert under the Fatal tag.
    static void LogFatal(const std::string& aString);
    static void LogFatal(std::string_view aFormat, const TVarRecs& aArgs);
    static void WatchValue(const std::string& aName, int64_t aValue);
    static void WatchValue(const std::string& aName, const std::string& aValue);
    static void WatchValue(std::string_view aFormat, const TVarRecs& aArgs, const std::string& aValue);
    static void TouchCounter(const std::string& aName);
    static void TouchCounter(std::string_view aFormat, const TVarRecs& aArgs);
    static void ReleaseCounter(const std::string& aName);
    static void ReleaseCounter(std::string_view aFormat, const TVarRecs& aArgs);
    static void CleanUp();

    // The process's client, created on first use; raises while it is being freed and after.
    static TLogClient& Client() { return *TLogClientSingleton::Instance().fClient; }
    // Makes the base object's log helpers forward here. The programs that forward call it at start
    // (the utility, the proxy, and any program built with log output).
    static void InstallLogSink();
};

// What the log client's start lines and its farewell tell about the program. Wired to the version
// block and the thread list.
struct TLogProgramInfo {
    std::function<std::string()> Title;
    std::function<std::string()> ProgramPath;
    std::function<std::string()> VersionText; // "Version %d.%d (build %d)"
    std::function<std::vector<std::string>()> ThreadLines;
};
void SetLogProgramInfo(TLogProgramInfo aInfo);

} // namespace foundation
