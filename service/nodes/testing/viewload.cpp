/*
 * Puts load on the service's view node from many client threads at once and measures how it
 * answers. RunViewLoad starts one RunClient per client; each sends one request, waits for the
 * answer with the same id or for the limit, then sends the next, reconnecting after a set number
 * of requests. Each thread writes only its own tally, so no lock is needed; the tallies are merged
 * and sorted once all threads have been joined. Percentile and Summary rely on that sorting.
 */
#include "service/nodes/testing/viewload.h"

#include "foundation/strings.h"
#include "service/nodes/testing/testclient.h"
#include "service/payloads/viewrequest.h"
#include "service/protocol/protocolconstants.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace service::testing {

namespace {

using TClock = std::chrono::steady_clock;

// Indexed by kind: the order must agree with the switch in ViewLoadRequest and the names in
// ViewLoadKindName, or the figures per kind get the wrong label.
constexpr const char* kKindTags[kViewLoadKinds] = {"VLST", "VCMP", "VRER", "VNAM", "VSRC"};
constexpr const char* kNamedViews[] = {"%ungrouped%", "%unrated%", "%untagged%", "%active%"};
constexpr const char* kFamilies[] = {"DejaVu", "Noto", "Liberation", "Sans", "e"};

// Fills a fixed-size request: the id at byte 0, the name as UTF-16 from byte 4, the section at
// byte 263. A name longer than kNameChars is cut, and the unused rest stays zero.
std::string Header(int32_t aId, const std::string& aName, uint8_t aSection = 0) {
    std::string payload(TViewRequest::kSize, '\0');
    std::memcpy(payload.data(), &aId, 4);
    const std::u16string name = foundation::Utf8ToUtf16(aName);
    std::memcpy(payload.data() + 4, name.data(), std::min(name.size(), TViewRequest::kNameChars) * 2);
    payload[263] = char(aSection);
    return payload;
}

std::string CompilePayload(int32_t aId, const std::string& aSource) {
    const std::u16string text = foundation::Utf8ToUtf16(aSource);
    // Counts UTF-16 units, not bytes: a source of "ab" has length 2 and makes a payload of 12
    // bytes.
    const uint32_t length = uint32_t(text.size());
    std::string payload(8 + text.size() * 2, '\0');
    std::memcpy(payload.data(), &aId, 4);
    std::memcpy(payload.data() + 4, &length, 4);
    std::memcpy(payload.data() + 8, text.data(), text.size() * 2);
    return payload;
}

struct TClientTally {
    TViewLoadResult Result;
};

// Works until aEnd, which is looked at only between requests, so a thread may run past it by one
// connection attempt or one answer limit.
void RunClient(int aIndex, const TViewLoadOptions& aOptions, TClock::time_point aEnd, TClientTally& aTally) {
    TViewLoadResult& r = aTally.Result;
    std::unique_ptr<TTestClient> client;
    int onConnection = 0;
    int32_t id = 0;
    uint64_t asked = 0;
    const int limitMs = int(aOptions.AnswerLimit.count());
    while (TClock::now() < aEnd) {
        // After a request the count is at least 1, so a RequestsPerConnection of 0 never matches
        // and the client stays on one connection.
        if (!client || onConnection == aOptions.RequestsPerConnection) {
            // Closes the old connection before the new one is opened; assigning the new client
            // directly would keep both alive for a moment.
            client.reset();
            client = std::make_unique<TTestClient>();
            if (!client->Connect(kServicePipeName, limitMs)) {
                ++r.ConnectFailures;
                client.reset();
                // Keeps a client that is turned away from retrying in a tight loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            onConnection = 0;
            id = 0;
            if (aOptions.PauseAfterHandshake.count() > 0)
                std::this_thread::sleep_for(aOptions.PauseAfterHandshake);
        }
        // Starting from its own index, each client steps through the kinds, so clients 0 and 1
        // begin with kinds 0 and 1 and the load is mixed from the start. The counter carries on
        // across reconnects, so a connection need not begin with the same kind as the last.
        const int kind = int((uint64_t(aIndex) + asked++) % kViewLoadKinds);
        std::string tag, payload;
        ViewLoadRequest(kind, ++id, aIndex, tag, payload);
        const auto start = TClock::now();
        client->SendTag("VGEN", tag, payload);
        ++r.Sent;
        bool answered = false;
        for (;;) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
            // The limit covers the whole wait, not each packet: with 5000 ms, a stray answer after
            // 1200 ms leaves 3800 ms for the right one.
            const int left = limitMs - int(waited.count());
            if (left <= 0) break;
            std::optional<TReceivedPacket> reply = client->WaitFor("VGEN", "VRDY", left);
            if (!reply) break;
            int32_t got = 0;
            // A payload too short for an id leaves 0, which no request uses, so it is counted as
            // misdirected.
            if (reply->Payload.size() >= 4) std::memcpy(&got, reply->Payload.data(), 4);
            if (got == id) {
                answered = true;
                break;
            }
            // Ids rise on a connection: a smaller one is an earlier request answered too late.
            if (got > 0 && got < id)
                ++r.Late;
            else
                ++r.Misdirected;
        }
        if (answered) {
            ++r.Answered;
            const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
            r.AnswerMs.push_back(ms);
            r.AnswerMsByKind[kind].push_back(ms);
        } else {
            ++r.Unanswered;
            ++r.UnansweredByKind[kind];
            // The count is raised only below, so 0 still means the first request of this
            // connection.
            if (onConnection == 0) ++r.UnansweredFirst;
        }
        // Unanswered requests count too, and the connection is kept after one, so that its answer
        // can still turn up and be counted as late.
        ++onConnection;
    }
}

} // namespace

const char* ViewLoadKindName(int aKind) {
    static constexpr const char* kNames[kViewLoadKinds] = {"list", "compile", "error view", "named view",
                                                           "view source"};
    return aKind >= 0 && aKind < kViewLoadKinds ? kNames[aKind] : "?";
}

// aKind must be a valid index, as the tag table is read unchecked. The id varies the content: a
// compile for client 9 with id 7 is named "Load 1" (9 % 8) and asks for the family "Liberation" (7
// % 5 = 2).
void ViewLoadRequest(int aKind, int32_t aId, int aClient, std::string& aTag, std::string& aPayload) {
    aTag = kKindTags[aKind];
    switch (aKind) {
    case 0:
        aPayload = Header(aId, "%viewlist%", uint8_t(aId % 3));
        break;
    case 1:
        // A few saved views per client, each compiled again and again as a view editor does.
        aPayload = CompilePayload(
            aId, "[ident]\r\ndispname=Load " + std::to_string(aClient % 8) +
                     "\r\n[fields]\r\nfamilyop=like\r\nfamily=" + kFamilies[uint32_t(aId) % 5] + "\r\n");
        break;
    case 2:
        aPayload = Header(aId, "%reserror%");
        break;
    case 3:
        aPayload = Header(aId, kNamedViews[uint32_t(aId) % 4]);
        break;
    default:
        // Takes only the first three names, so "%active%" is asked for as a named view but not for
        // its source.
        aPayload = Header(aId, kNamedViews[uint32_t(aId) % 3]);
        break;
    }
}

double TViewLoadResult::Percentile(const std::vector<double>& aSorted, double aFraction) {
    if (aSorted.empty()) return 0;
    // Takes an element without interpolating: for four times, 0.5 gives index 2, the third
    // smallest. A fraction of 1 would point past the end, so the index is held to the last
    // element.
    const size_t at = std::min(aSorted.size() - 1, size_t(aFraction * double(aSorted.size())));
    return aSorted[at];
}

std::string TViewLoadResult::Summary() const {
    std::ostringstream out;
    out << Sent << " requests in " << Seconds << " s: " << Answered << " answered, " << Unanswered
        << " unanswered (" << UnansweredFirst << " first of their connection;";
    for (int kind = 0; kind < kViewLoadKinds; ++kind)
        out << " " << ViewLoadKindName(kind) << " " << UnansweredByKind[kind];
    out << "), " << ConnectFailures << " failed connections, " << Misdirected << " misdirected and " << Late
        << " late answers";
    // Without answers there is no last element to read below.
    if (AnswerMs.empty()) return out.str();
    out << "; answer time median " << Percentile(0.5) << " ms, 99% " << Percentile(0.99) << " ms, most "
        << AnswerMs.back() << " ms (median of";
    for (int kind = 0; kind < kViewLoadKinds; ++kind)
        out << " " << ViewLoadKindName(kind) << " " << Percentile(AnswerMsByKind[kind], 0.5);
    out << ")";
    return out.str();
}

TViewLoadResult RunViewLoad(const TViewLoadOptions& aOptions) {
    // A negative client count becomes 0. The vector gets its full size before any thread starts,
    // so the references handed to the threads stay valid.
    std::vector<TClientTally> tallies(size_t(std::max(aOptions.Clients, 0)));
    const auto start = TClock::now();
    const auto end = start + aOptions.Duration;
    {
        std::vector<std::thread> threads;
        threads.reserve(tallies.size());
        for (size_t i = 0; i < tallies.size(); ++i)
            threads.emplace_back(RunClient, int(i), std::cref(aOptions), end, std::ref(tallies[i]));
        for (std::thread& thread : threads)
            thread.join();
    }
    TViewLoadResult total;
    // Taken after the joins, so it includes the last waits and can exceed the Duration asked for.
    total.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    for (TClientTally& tally : tallies) {
        const TViewLoadResult& r = tally.Result;
        total.Sent += r.Sent;
        total.Answered += r.Answered;
        total.Unanswered += r.Unanswered;
        total.UnansweredFirst += r.UnansweredFirst;
        total.ConnectFailures += r.ConnectFailures;
        total.Misdirected += r.Misdirected;
        total.Late += r.Late;
        for (int kind = 0; kind < kViewLoadKinds; ++kind)
            total.UnansweredByKind[kind] += r.UnansweredByKind[kind];
        total.AnswerMs.insert(total.AnswerMs.end(), r.AnswerMs.begin(), r.AnswerMs.end());
        for (int kind = 0; kind < kViewLoadKinds; ++kind)
            total.AnswerMsByKind[kind].insert(total.AnswerMsByKind[kind].end(),
                                              r.AnswerMsByKind[kind].begin(), r.AnswerMsByKind[kind].end());
    }
    // Each client's times arrive in the order they were measured; Summary needs them ascending for
    // its percentiles and for reading the longest from the end.
    std::sort(total.AnswerMs.begin(), total.AnswerMs.end());
    for (auto& times : total.AnswerMsByKind)
        std::sort(times.begin(), times.end());
    return total;
}

} // namespace service::testing
