// A protocol client for node tests: connects to the test host's pipe, shakes hands, sends packets
// to service nodes and records every packet the service sends back, replies and broadcasts alike.
// It talks to each service node through a client node of the same id, as the client library does,
// so that every node sees its own packet numbering from this connection.
#pragma once

#include "service/db/db.h"
#include "service/protocol/router.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace service::testing {

struct TReceivedPacket {
    uint32_t SourceNode = 0;
    std::string Tag;
    std::string Payload;
    uint32_t DestPID = 0; // the packet id of the request a reply answers
};

class TTestClient {
public:
    TTestClient();
    ~TTestClient();
    TTestClient(const TTestClient&) = delete;
    TTestClient& operator=(const TTestClient&) = delete;

    // Connects, shakes hands and waits until the service admits the connection as ready.
    bool Connect(const std::string& aPipeName, int aTimeoutMs = 10000);
    // Closes the connection; recorded packets stay readable.
    void Disconnect();

    // Sends one packet to the service node aNode; returns its packet id.
    uint32_t Send(const char (&aNode)[5], const char (&aTag)[5], const std::string& aPayload = std::string());
    // The same with a tag of four characters chosen at run time.
    uint32_t SendTag(const char (&aNode)[5], const std::string& aTag, const std::string& aPayload);
    // Takes the first recorded packet of that node and tag, waiting for it up to the time-out.
    std::optional<TReceivedPacket> WaitFor(const char (&aNode)[5], const char (&aTag)[5],
                                           int aTimeoutMs = 5000);
    // The packets of that node and tag recorded and not yet taken.
    size_t Count(const char (&aNode)[5], const char (&aTag)[5]);
    // Hears packets of a service node that this client has not yet sent to (broadcasts).
    void Listen(const char (&aNode)[5]);

    // The request record of the list-type commands: id, length, data, one spare byte.
    static std::string RequestRecord(uint32_t aRequestId, const std::string& aData = std::string());
    // The fields of a reply in that record form; false when the payload does not hold them.
    static bool ReadRecord(const std::string& aPayload, uint32_t& aRequestId, std::string& aData);
    // Waits for a list reply of that node and tag and reads its grid into aRows. Empty when the
    // reply echoes aRequestId and is exactly id, length, grid and the spare byte; else what was
    // wrong, "<no reply>" when none came.
    std::string WaitForGrid(const char (&aNode)[5], const char (&aTag)[5], uint32_t aRequestId,
                            TDBResultSet& aRows, int aTimeoutMs = 5000);

private:
    class TRecorderNode;
    TRecorderNode& NodeFor(uint32_t aNodeId);
    void Record(TVQKDXCommand* aCommand);

    foundation::TThreadExPtr<TVQKDXCommandRouter> fRouter;
    std::mutex fNodesLock;
    std::map<uint32_t, std::unique_ptr<TRecorderNode>> fNodes;
    std::mutex fLock;
    std::condition_variable fCond;
    std::deque<TReceivedPacket> fReceived;
    std::vector<TVQKDXStatusCode> fStatuses;
    bool fRemoved = false;
};

} // namespace service::testing
