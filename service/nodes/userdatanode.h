// Node UDMG: the pipe end of the user data manager. Tag, note, rating and exchange-file commands
// become calls of the manager; the tag-list commands answer with the list (LRDY). Also the four
// payloads those commands carry, which the desktop program writes.
#pragma once

#include "foundation/cardinallist.h"
#include "platform/pipe.h"
#include "service/host/pipeserver.h"
#include "service/library/userdata.h"

#include <string>
#include <string_view>

namespace service {

// Each reader raises the serialiser's read errors on a malformed payload; a count is checked
// against the bytes left before anything is allocated.
class TFontTagData {
public:
    foundation::TCardinalList FontIds;
    std::string Tags; // tag names as comma-separated text

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

class TFontTagDataById {
public:
    foundation::TCardinalList FontIds;
    foundation::TCardinalList TagIds;

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

class TFontExportData {
public:
    std::string Filename;

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

class TFontNoteData {
public:
    foundation::TCardinalList FontIds;
    std::string Note;

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

class TVQKDXUserdataManagerNode : public TPipeServerNode {
public:
    TVQKDXUserdataManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService);
    const char* ClassName() const override { return "TVQKDXUserdataManagerNode"; }
    int GetLogTag() const override { return RegLogTag("Nodes.UserdataManagerNode"); }
    static TPipeServerNodeInfo GetNodeInfo() { return {"UserdataManager", MakeTag("UDMG"), true}; }

    void RecvCommand(TVQKDXCommand* aCommand) override;

    // Whether a peer with these kernel credentials may have a service that runs as aServiceUid
    // open an exchange file at a path of the peer's choosing: only its own user or root.
    static bool MayUseExchangeFile(const platform::TPeerCredentials& aPeer, uid_t aServiceUid);

private:
    void HandleExchange(TVQKDXCommand* aCommand, bool aExport);
    // The tag-list commands: read the request record, run the command, answer with the list.
    void HandleListRequest(TVQKDXCommand* aCommand, uint32_t aTag);
    void ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId, bool aFullList);

    TUserdataManager* fUserdataManager;
};

} // namespace service
