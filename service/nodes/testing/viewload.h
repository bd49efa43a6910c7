// Many protocol clients asking the service's views at once, as desktop programs do: each client
// connects, shakes hands, asks one view request at a time with rising ids, waits for its answer
// (or gives up after the answer limit) and opens a new connection every few requests. The slow
// test and the benchmark share it; the catalogue helper fills the service's library.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace service::testing {

// List, compile, resource-error view, named view, view source.
inline constexpr int kViewLoadKinds = 5;
const char* ViewLoadKindName(int aKind);

struct TViewLoadOptions {
    int Clients = 1;
    std::chrono::milliseconds Duration{1000};
    std::chrono::milliseconds AnswerLimit{15000};
    int RequestsPerConnection = 40;
    // A wait after each handshake before the connection's first request.
    std::chrono::milliseconds PauseAfterHandshake{0};
};

struct TViewLoadResult {
    uint64_t Sent = 0;
    uint64_t Answered = 0;
    uint64_t Unanswered = 0;
    // Unanswered requests that were the first of their connection.
    uint64_t UnansweredFirst = 0;
    uint64_t UnansweredByKind[kViewLoadKinds] = {};
    uint64_t ConnectFailures = 0;
    // Answers whose id was no request the client had sent on that connection.
    uint64_t Misdirected = 0;
    // Answers to a request of the connection that the client had given up waiting for.
    uint64_t Late = 0;
    double Seconds = 0;
    // The answer times in milliseconds, sorted; of all requests and of each kind.
    std::vector<double> AnswerMs;
    std::vector<double> AnswerMsByKind[kViewLoadKinds];

    double Percentile(double aFraction) const { return Percentile(AnswerMs, aFraction); }
    static double Percentile(const std::vector<double>& aSorted, double aFraction);
    std::string Summary() const;
};

// Runs aOptions.Clients clients against the service on the standard pipe until aOptions.Duration
// has passed; the requests under way then are still waited for.
TViewLoadResult RunViewLoad(const TViewLoadOptions& aOptions);

// The request of aKind with id aId as the client aClient sends it: the tag and the payload.
void ViewLoadRequest(int aKind, int32_t aId, int aClient, std::string& aTag, std::string& aPayload);

} // namespace service::testing
