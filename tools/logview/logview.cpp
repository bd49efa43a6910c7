// logview: listens on the log pipe of this machine root and prints each message it receives, one
// line each: time stamp, thread, tag, kind and text. Stops on Ctrl+C.
//
//   logview [pipe-name]      (default "VQ_LogServer_1")

#include "foundation/logging.h"
#include "foundation/pipestypes.h"
#include "platform/pipe.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// Shared by the signal handler and the loop in main. It points at a local of main, so it is set
// only while that object lives.
platform::TPipeWakeup* gWakeup = nullptr;
volatile sig_atomic_t gStop = 0;

void OnStop(int) {
    // The flag is set before the wakeup, so the loop finds it set once the wait returns.
    gStop = 1;
    if (gWakeup) gWakeup->Signal();
}

const char* KindName(foundation::TMessageType aType) {
    switch (aType) {
    case foundation::mtCommand:
        return "command";
    case foundation::mtInformation:
        return "info";
    case foundation::mtWatch:
        return "watch";
    case foundation::mtCounterTouch:
        return "touch";
    case foundation::mtCounterRelease:
        return "release";
    case foundation::mtSystem:
        return "system";
    case foundation::mtAlert:
        return "alert";
    }
    // Reached for a value outside the listed kinds; the message is still printed, with "?" as its
    // kind.
    return "?";
}

// Handles one message per connection. A failed read or a malformed record returns early, so the
// sender gets no reply.
void Serve(platform::TPipeConnection& aConnection) {
    aConnection.SetMaxMessage(foundation::kLogRecordArea);
    std::string bytes;
    if (!aConnection.ReadMessage(bytes, 500)) return;
    foundation::TNamedPipeObject message;
    if (!foundation::DecodeLogRecord(bytes.data(), bytes.size(), message)) {
        std::fprintf(stderr, "logview: dropped a malformed record of %zu bytes\n", bytes.size());
        return;
    }
    // The kind is padded to seven characters, the length of "command" and "release", so "info"
    // gets three spaces and the texts line up.
    std::printf("%lld %08x %u %5u %-7s %s\n", static_cast<long long>(message.Time), message.ConnectID,
                message.ThreadID, message.Tag, KindName(message.MessageType), message.LogMessage.c_str());
    // Redirected output is normally block-buffered; without the flush, lines would show up late.
    std::fflush(stdout);
    // The reply is a default-constructed record that carries nothing from the message.
    std::string reply = foundation::EncodeLogRecord(foundation::TNamedPipeObject());
    aConnection.WriteMessage(reply.data(), reply.size(), 500);
}

} // namespace

int main(int argc, char** argv) {
    std::string name = argc > 1 ? argv[1] : foundation::kLogPipeName;
    platform::TPipeListener listener;
    if (int error = listener.Listen(name)) {
        std::fprintf(stderr, "logview: cannot listen on %s: %s\n", platform::PipePath(name).c_str(),
                     platform::PipeErrorText(error).c_str());
        return 1;
    }
    platform::TPipeWakeup wakeup;
    // Set before the handlers are installed, so an early signal already finds the wakeup.
    gWakeup = &wakeup;
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
    std::fprintf(stderr, "logview: listening on %s\n", listener.Path().c_str());
    while (!gStop) {
        platform::TPipeWaitResult ready = platform::PipeWait(listener.Fd(), true, false, wakeup, -1);
        // A wakeup without a waiting client goes back to the loop condition, which tests gStop.
        if (!ready.Readable) continue;
        platform::TPeerCredentials peer;
        int fd = listener.Accept(peer);
        if (fd < 0) continue;
        platform::TPipeConnection connection(fd);
        Serve(connection);
    }
    // The handlers stay installed, so the pointer is cleared before wakeup is destroyed.
    gWakeup = nullptr;
    return 0;
}
