/*
 * Turns the pipe commands of library clients into calls on the library manager. RecvCommand picks
 * a handler by the command's tag; the handler unpacks the bytes, makes the call and, except for
 * TOGR, answers through ReplyList. ADD and MOD carry a grid inside a request record, DEL and REFR
 * a four-byte id inside the same record, while LIST and TOGR are read straight from the command
 * data.
 */
#include "service/librarymanager/librarymanagernode.h"

#include "foundation/bytereader.h"
#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "service/db/serialization.h"
#include "service/host/nodepackets.h"

#include <cstring>

namespace service {

namespace {

void LibraryManagerNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXLibraryManagerNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(LibraryManagerNodeUnit, 55);

} // namespace

// Layout: request id in bytes 0 to 3, body length in 4 to 7, body from 8. A body of 4 bytes thus
// needs at least 12 bytes in all. On success aBody points into aData, so it must not be used after
// the command's data is gone.
bool ReadLibraryRequestRecord(const uint8_t* aData, size_t aSize, uint32_t& aRequestId, const uint8_t*& aBody,
                              uint32_t& aBodyLength) {
    if (!aData || aSize < 8) return false;
    const foundation::TByteReader record(aData, aSize);
    foundation::TByteReader body;
    if (!record.ReadU32LEAt(0, aRequestId) || !record.ReadU32LEAt(4, aBodyLength) ||
        !record.SubWindow(8, aBodyLength, body))
        return false;
    aBody = body.Memory();
    return true;
}

bool ReadLibraryEntryGrid(const uint8_t* aData, size_t aSize, TLibraryEntryRequest& aEntry) {
    TDBResultSet grid;
    if (!TStringDBResultSet::DeSerialize(grid, aData, aSize)) return false;
    TDBRow* row;
    if (!grid.FetchRow(row) || !row || row->FieldCount() < 4) return false;
    // A missing field is refused before any is read, so aEntry is not left half filled.
    for (int i = 0; i < 4; ++i)
        if (!row->GetFieldByIndex(i)) return false;
    aEntry.Id = row->GetFieldByIndex(0)->GetAsInteger();
    aEntry.Path = foundation::Utf8ToUtf16(row->GetFieldByIndex(1)->GetAsWideString());
    aEntry.Flags = row->GetFieldByIndex(2)->GetAsCardinal();
    aEntry.Interval = row->GetFieldByIndex(3)->GetAsInteger();
    return true;
}

TVQKDXLibraryManagerNode::TVQKDXLibraryManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fLibraryManager(&aService.GetModule<TLibraryManager>()) {}

void TVQKDXLibraryManagerNode::RecvCommand(TVQKDXCommand* aCommand) {
    const uint32_t tag = aCommand->CommandSig();
    // Tags have four characters, which is why the three-letter commands carry a trailing blank.
    if (tag == MakeTag("ADD "))
        HandleEntry(aCommand, false);
    else if (tag == MakeTag("MOD "))
        HandleEntry(aCommand, true);
    else if (tag == MakeTag("DEL "))
        HandleDel(aCommand);
    else if (tag == MakeTag("REFR"))
        HandleRefresh(aCommand);
    else if (tag == MakeTag("TOGR"))
        HandleToGroups(aCommand);
    else if (tag == MakeTag("LIST"))
        HandleList(aCommand);
    else
        UnknownCommand(aCommand);
}

void TVQKDXLibraryManagerNode::HandleEntry(TVQKDXCommand* aCommand, bool aModify) {
    uint32_t requestId = 0, length = 0;
    const uint8_t* body = nullptr;
    TLibraryEntryRequest entry;
    if (!ReadLibraryRequestRecord(aCommand->Data(), aCommand->DataSize(), requestId, body, length) ||
        !ReadLibraryEntryGrid(body, length, entry)) {
        // A bad ADD or MOD is logged and gets no list back, whereas a bad DEL or REFR raises.
        LogWarning("%s ignored: the entry grid does not read or has no row",
                   {aCommand->CommandTagAsString()});
        return;
    }
    // The id in the grid counts for MOD alone; for ADD it is read but not passed on.
    if (aModify)
        fLibraryManager->ModEntry(entry.Id, entry.Path, entry.Flags, entry.Interval);
    else
        fLibraryManager->AddEntry(entry.Path, entry.Flags, entry.Interval);
    ReplyList(aCommand, requestId);
}

bool TVQKDXLibraryManagerNode::ReadIdRequest(TVQKDXCommand* aCommand, uint32_t& aRequestId, int32_t& aId) {
    uint32_t length = 0;
    const uint8_t* body = nullptr;
    if (!ReadLibraryRequestRecord(aCommand->Data(), aCommand->DataSize(), aRequestId, body, length) ||
        length != 4)
        return false;
    std::memcpy(&aId, body, 4);
    return true;
}

void TVQKDXLibraryManagerNode::HandleDel(TVQKDXCommand* aCommand) {
    uint32_t requestId = 0;
    int32_t id = 0;
    if (!ReadIdRequest(aCommand, requestId, id))
        Raise("TVQKDXLibraryManagerNode.HandleDel expecting 4 bytes");
    fLibraryManager->RemoveEntry(id);
    ReplyList(aCommand, requestId);
}

void TVQKDXLibraryManagerNode::HandleRefresh(TVQKDXCommand* aCommand) {
    uint32_t requestId = 0;
    int32_t id = 0;
    if (!ReadIdRequest(aCommand, requestId, id))
        Raise("TVQKDXLibraryManagerNode.HandleRefresh expecting 4 bytes");
    // Id -1 stands for the whole library and is resolved here, as the worker's RefreshItem works
    // on a single row.
    if (id == -1)
        fLibraryManager->RefreshFullLibrary();
    else
        fLibraryManager->RefreshLibraryEntry(id);
    ReplyList(aCommand, requestId);
}

void TVQKDXLibraryManagerNode::HandleToGroups(TVQKDXCommand* aCommand) {
    // TOGR has no request record: its data is the bare id, there is no request id to answer to,
    // and any other size is dropped silently.
    if (aCommand->DataSize() != 4) return;
    int32_t id = 0;
    std::memcpy(&id, aCommand->Data(), 4);
    fLibraryManager->ConvertEntryToGroups(id);
}

void TVQKDXLibraryManagerNode::HandleList(TVQKDXCommand* aCommand) {
    if (aCommand->DataSize() < 4)
        Raise("TVQKDXLibraryManagerNode.HandleList: Invalid packet size, expecting atleast 4 bytes");
    uint32_t requestId = 0;
    // The first four bytes are the request id; further bytes are ignored.
    std::memcpy(&requestId, aCommand->Data(), 4);
    ReplyList(aCommand, requestId);
}

void TVQKDXLibraryManagerNode::ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId) {
    // The answer is tagged LIST whichever command asked, and the request id lets the client match
    // it. The list is read after the handler's change, but a scan just requested may still be
    // waiting or running.
    ReplyWithGrid(*this, MakeTag("LIST"), aCommand, aRequestId, fLibraryManager->ListEntries());
}

} // namespace service
