// Node LIBM: the clients' door to the library entries. ADD, MOD, DEL, REFR and LIST answer with
// the list of entries as it then stands; TOGR asks for an entry's folder tree as plain groups.
#pragma once

#include "service/host/pipeserver.h"
#include "service/librarymanager/librarymanager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace service {

// One entry as a client sends it in ADD and MOD.
struct TLibraryEntryRequest {
    int32_t Id = 0;
    std::u16string Path;
    uint32_t Flags = 0;
    int32_t Interval = 0;
};

// The readers of the request bytes; each checks every count and length against what it has.
// The request record: request id, then a length and that many bytes, which must all be there.
bool ReadLibraryRequestRecord(const uint8_t* aData, size_t aSize, uint32_t& aRequestId, const uint8_t*& aBody,
                              uint32_t& aBodyLength);
// The one-row grid of ADD and MOD (columns id, path, flags, interval by position); false when the
// grid does not read, has no row or has too few columns.
bool ReadLibraryEntryGrid(const uint8_t* aData, size_t aSize, TLibraryEntryRequest& aEntry);

class TVQKDXLibraryManagerNode : public TPipeServerNode {
public:
    TVQKDXLibraryManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    FOUNDATION_CLASS(TVQKDXLibraryManagerNode);
    int GetLogTag() const override { return RegLogTag("Nodes.LibraryManager"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"LibraryManager", MakeTag("LIBM"), true}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

private:
    void HandleEntry(TVQKDXCommand* aCommand, bool aModify);
    void HandleDel(TVQKDXCommand* aCommand);
    void HandleRefresh(TVQKDXCommand* aCommand);
    void HandleToGroups(TVQKDXCommand* aCommand);
    void HandleList(TVQKDXCommand* aCommand);
    // The id of a DEL or REFR request, whose record must carry exactly four bytes.
    bool ReadIdRequest(TVQKDXCommand* aCommand, uint32_t& aRequestId, int32_t& aId);
    void ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId);

    TLibraryManager* fLibraryManager;
};

} // namespace service
