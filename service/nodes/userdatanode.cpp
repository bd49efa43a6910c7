/*
 * Decodes the commands a client sends about user data and runs them on the service's one
 * TUserdataManager. RecvCommand chooses a path by the command's tag. Tag assignments, notes and
 * ratings go straight to the manager and get no reply here, exchange files first pass a check of
 * the peer's user in HandleExchange, and tag-list commands run in HandleListRequest, which ends in
 * ReplyList. A payload that does not read completely is refused before the manager is called, and
 * the refusal is only logged.
 */
#include "service/nodes/userdatanode.h"

#include "foundation/initializer.h"
#include "foundation/serialization.h"
#include "service/db/serialization.h"
#include "service/host/nodepackets.h"

#include <cstring>
#include <unistd.h>

namespace service {

namespace {

void UserdataManagerNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXUserdataManagerNode>();
}

// Registration is the side effect of initializing this constant during static initialization.
// Nothing reads the value itself, hence maybe_unused.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(UserdataManagerNodeUnit, 55);

// Reads a payload whole; the reader's error text, or empty on success.
template <class T> std::string ReadPayload(const TVQKDXCommand* aCommand, T& aPayload) {
    // Only foundation::Exception becomes text; other exceptions pass on to the caller. After a
    // failed read aPayload may be partly filled, so callers must not use it.
    try {
        aPayload.DeSerialize(aCommand->Data(), aCommand->DataSize());
        return {};
    } catch (const foundation::Exception& e) {
        return e.Message();
    }
}

} // namespace

// --- TVQKDXUserdataManagerNode ----------------------------------------------------------------------

TVQKDXUserdataManagerNode::TVQKDXUserdataManagerNode(TPipeServerConnector& aManager,
                                                     TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fUserdataManager(&aService.GetModule<TUserdataManager>()) {}

bool TVQKDXUserdataManagerNode::MayUseExchangeFile(const platform::TPeerCredentials& aPeer,
                                                   uid_t aServiceUid) {
    // Valid is tested first because Uid is meaningful only with it. For a service running as uid
    // 1000, peers 0 and 1000 pass and 1001 is refused.
    return aPeer.Valid && (aPeer.Uid == 0 || aPeer.Uid == aServiceUid);
}

void TVQKDXUserdataManagerNode::RecvCommand(TVQKDXCommand* aCommand) {
    const uint32_t tag = aCommand->CommandSig();
    // Stays empty when a branch succeeds or logs its own refusals, so the check at the end writes
    // at most one warning per command.
    std::string error;
    if (tag == MakeTag("XEAD") || tag == MakeTag("MIAD")) {
        HandleExchange(aCommand, tag == MakeTag("XEAD"));
    } else if (tag == MakeTag("TFAD") || tag == MakeTag("TFRM") || tag == MakeTag("TFST")) {
        TFontTagData data;
        // The empty branch is deliberate: a read error is kept for the warning below, and no
        // manager call sees a half-read payload.
        if (!(error = ReadPayload(aCommand, data)).empty()) {
        } else if (tag == MakeTag("TFAD")) {
            fUserdataManager->TagFontsAdd(data.FontIds, data.Tags);
        } else if (tag == MakeTag("TFRM")) {
            fUserdataManager->TagFontsDelete(data.FontIds, data.Tags);
        } else {
            fUserdataManager->TagFontsSet(data.FontIds, data.Tags);
        }
    } else if (tag == MakeTag("TIAD") || tag == MakeTag("TIRM") || tag == MakeTag("TIST")) {
        // The same three operations with the tags given by id; the type of TagIds selects the
        // manager's overload.
        TFontTagDataById data;
        if (!(error = ReadPayload(aCommand, data)).empty()) {
        } else if (tag == MakeTag("TIAD")) {
            fUserdataManager->TagFontsAdd(data.FontIds, data.TagIds);
        } else if (tag == MakeTag("TIRM")) {
            fUserdataManager->TagFontsDelete(data.FontIds, data.TagIds);
        } else {
            fUserdataManager->TagFontsSet(data.FontIds, data.TagIds);
        }
    } else if (tag == MakeTag("NOTE")) {
        TFontNoteData data;
        if ((error = ReadPayload(aCommand, data)).empty())
            fUserdataManager->NoteFonts(data.FontIds, data.Note);
    } else if (tag == MakeTag("RRND")) {
        LogStringFmt("Receiving random ratings request", {});
        fUserdataManager->RandomRating();
    } else if (tag == MakeTag("RFNT")) {
        LogStringFmt("Receiving font rating", {});
        // The font id lies at offset 0 and the rating at offset 4. Bytes after the eighth are
        // ignored.
        if (aCommand->DataSize() < 8) {
            error = "the payload holds fewer than 8 bytes";
        } else {
            uint32_t fontId = 0;
            int32_t rating = 0;
            std::memcpy(&fontId, aCommand->Data(), 4);
            std::memcpy(&rating, aCommand->Data() + 4, 4);
            fUserdataManager->RateFont(fontId, rating);
        }
    } else if (tag == MakeTag("RFTS")) {
        LogStringFmt("Receiving font ratings", {});
        foundation::TCardinalList list;
        if (!list.DeSerialize(aCommand->Data(), aCommand->DataSize())) {
            error = "the list does not read completely";
        } else if (list.empty()) {
            error = "the list holds no rating";
        } else {
            // The rating travels as the last item, behind the font ids: {12, 15, 4} rates fonts 12
            // and 15 with 4. The cast brings back negative values, so 0xFFFFFFFF becomes -1.
            const int32_t rating = int32_t(list.back());
            list.pop_back();
            fUserdataManager->RateFonts(list, rating);
        }
    } else if (tag == MakeTag("TAGL") || tag == MakeTag("FTGL") || tag == MakeTag("TAGM") ||
               tag == MakeTag("TAGN") || tag == MakeTag("TAGR") || tag == MakeTag("CLUN") ||
               tag == MakeTag("TAGD")) {
        HandleListRequest(aCommand, tag);
    } else {
        UnknownCommand(aCommand);
    }
    if (!error.empty()) LogWarning("%s refused: %s", {aCommand->CommandTagAsString(), error});
}

void TVQKDXUserdataManagerNode::HandleExchange(TVQKDXCommand* aCommand, bool aExport) {
    LogStringFmt(aExport ? "Receiving data export request" : "Receiving data import request", {});
    platform::TPeerCredentials peer;
    if (TVQKDXCommandRouter* router = Router()) router->GetPeerCredentials(aCommand->SourceCID(), peer);
    // Decided before the payload is read, so a refused peer's file name is never even parsed. The
    // effective user counts, since the service opens files with that user's rights.
    if (!MayUseExchangeFile(peer, geteuid())) {
        LogWarning("%s refused: connection %d may not name files for the service to open",
                   {aCommand->CommandTagAsString(), aCommand->SourceCID()});
        return;
    }
    TFontExportData data;
    const std::string error = ReadPayload(aCommand, data);
    if (!error.empty()) {
        LogWarning("%s refused: %s", {aCommand->CommandTagAsString(), error});
        return;
    }
    // The client learns the outcome from the change broadcasts only; a failure is logged.
    try {
        if (aExport)
            fUserdataManager->DataExport(data.Filename);
        else
            fUserdataManager->DataImport(data.Filename);
    } catch (const std::exception& e) {
        LogWarning("%s failed: %s", {aCommand->CommandTagAsString(), std::string(e.what())});
    }
}

void TVQKDXUserdataManagerNode::HandleListRequest(TVQKDXCommand* aCommand, uint32_t aTag) {
    uint32_t requestId = 0, length = 0;
    const uint8_t* data = nullptr;
    // Without a readable record there is no request id to answer under, so the log is the only
    // trace.
    if (!ReadRequestRecord(aCommand, requestId, data, length)) {
        LogWarning("%s refused: the request record does not fit its %d bytes",
                   {aCommand->CommandTagAsString(), aCommand->DataSize()});
        return;
    }
    std::string error;
    // Both commands carry a plain id list but differ when it is empty: TAGD passes it on and still
    // answers with the list, while TAGM is refused.
    if (aTag == MakeTag("TAGM") || aTag == MakeTag("TAGD")) {
        foundation::TCardinalList ids;
        if (!ids.DeSerialize(data, length))
            error = "the id list does not read completely";
        else if (aTag == MakeTag("TAGD"))
            fUserdataManager->DeleteTags(ids);
        else if (ids.empty())
            error = "the id list is empty";
        else
            fUserdataManager->TagMerge(ids);
    } else if (aTag == MakeTag("TAGN") || aTag == MakeTag("TAGR")) {
        // The whole record is read before anything changes.
        uint32_t tagId = 0;
        std::string name;
        try {
            foundation::TBinaryDeSerializer reader(data, int64_t(length));
            // TAGR puts the tag id before the name. A TAGN record starts with the name, so tagId
            // stays 0 and unused.
            if (aTag == MakeTag("TAGR")) tagId = reader.ReadCardinal();
            name = reader.ReadString();
        } catch (const foundation::Exception& e) {
            error = e.Message();
        }
        if (!error.empty()) {
        } else if (aTag == MakeTag("TAGN")) {
            fUserdataManager->AddTag(name);
        } else {
            fUserdataManager->RenameTag(tagId, name);
        }
    } else if (aTag == MakeTag("CLUN")) {
        fUserdataManager->DeleteUnused();
    }
    if (!error.empty()) {
        LogWarning("%s refused: %s", {aCommand->CommandTagAsString(), error});
        return;
    }
    // TAGL and FTGL match no branch above and arrive here having changed nothing. TAGL alone gets
    // the shorter GetTagList; the changing commands answer with the full list, requested after
    // their change.
    ReplyList(aCommand, requestId, aTag != MakeTag("TAGL"));
}

void TVQKDXUserdataManagerNode::ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId, bool aFullList) {
    ReplyWithGrid(*this, MakeTag("LRDY"), aCommand, aRequestId,
                  aFullList ? fUserdataManager->GetFullTagList() : fUserdataManager->GetTagList());
}

} // namespace service
