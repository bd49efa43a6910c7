#include "foundation/pipesclient.h"

#include "platform/pipe.h"

#include <chrono>
#include <thread>

namespace foundation {

TPipeClient::TPipeClient(const std::string& aServer, const std::string& aPipe)
    : fPipeName("\\\\" + (aServer.empty() ? std::string(".") : aServer) + "\\pipe\\" + aPipe),
      fLocalName(aPipe), fRemote(!aServer.empty() && aServer != ".") {}

std::string TPipeClient::SendMessage(TNamedPipeObject& aMessage) {
    if (Utf16Length(aMessage.LogMessage) > kLogRecordMaxChars)
        aMessage.LogMessage = Utf16Left(aMessage.LogMessage, kLogRecordMaxChars);
    if (fRemote) return std::string(); // pipes of other computers are not reachable here
    std::string record = EncodeLogRecord(aMessage);

    // Wait for a listening viewer, then one transaction: write the record, read the reply, close.
    using Clock = std::chrono::steady_clock;
    platform::TPipeConnection connection;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(fInstanceWaitMs.load());
    while (platform::PipeConnect(fLocalName, connection) != 0) {
        if (Clock::now() >= giveUp) return std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    connection.SetMaxMessage(kLogRecordArea);
    // One time limit for the whole transaction, writing and reading together.
    const auto deadline = Clock::now() + std::chrono::milliseconds(fTransactionMs.load());
    auto left = [&] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return int(ms > 0 ? ms : 0);
    };
    std::string reply;
    if (!connection.WriteMessage(record.data(), record.size(), left()) ||
        !connection.ReadMessage(reply, left()))
        return std::string();
    TNamedPipeObject answer;
    if (!DecodeLogRecord(reply.data(), reply.size(), answer)) return std::string();
    return answer.LogMessage;
}

} // namespace foundation
