#include "service/nodes/groupmanagernode.h"

#include "foundation/initializer.h"
#include "foundation/serialization.h"
#include "service/db/serialization.h"
#include "service/host/nodepackets.h"

#include <cstring>

namespace service {

namespace {

void GroupManagerNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXGroupManagerNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(GroupManagerNodeUnit, 55);

// Every request begins with the request id and the body's length; the body follows at offset 8.
constexpr uint32_t kBodyOffset = 8;

uint32_t ReadU32(const uint8_t* aData) {
    uint32_t value;
    std::memcpy(&value, aData, 4);
    return value;
}

// Whether the list's values account for every byte of the body. The list's own reader stops after
// its last value; a count below the values sent would shift the trailing ids onto wrong values.
bool FillsExactly(const uint8_t* aData, uint32_t aLength, size_t aCount) {
    try {
        foundation::TBinaryDeSerializer r(aData, aLength);
        r.ReadInteger();
        r.ReadInteger();
        r.ReadString();
        for (size_t i = 0; i < aCount; ++i)
            r.ReadInteger();
        return r.Remaining() == 0;
    } catch (const foundation::Exception&) {
        return false;
    }
}

} // namespace

TVQKDXGroupManagerNode::TVQKDXGroupManagerNode(TPipeServerConnector& aManager, TCorvaneInstance& aService)
    : TPipeServerNode(aManager, aService, GetNodeInfo()),
      fGroupManager(&aService.GetModule<TGroupManager>()) {}

void TVQKDXGroupManagerNode::RecvCommand(TVQKDXCommand* aCommand) {
    const uint32_t tag = aCommand->CommandSig();
    const bool sized = tag == MakeTag("GADD") || tag == MakeTag("GMOD") || tag == MakeTag("ADTG") ||
                       tag == MakeTag("DLFG") || tag == MakeTag("MVTG");
    if (!sized && tag != MakeTag("GDEL") && tag != MakeTag("GMOV") && tag != MakeTag("LIST")) {
        UnknownCommand(aCommand);
        return;
    }
    const uint32_t size = aCommand->DataSize();
    if (size < kBodyOffset)
        RaiseFmt("%s refused: %d bytes do not hold the request id and length",
                 {aCommand->CommandTagAsString(), size});
    const uint8_t* data = aCommand->Data();
    const uint32_t requestId = ReadU32(data);
    const uint32_t length = ReadU32(data + 4);
    const uint8_t* body = data + kBodyOffset;
    // The length of GDEL and GMOV is not looked at, but their fixed fields must be there.
    const uint32_t need = sized ? length : tag == MakeTag("GDEL") ? 4 : tag == MakeTag("GMOV") ? 9 : 0;
    if (need > size - kBodyOffset)
        RaiseFmt("%s refused: the body needs %d bytes, %d follow",
                 {aCommand->CommandTagAsString(), need, size - kBodyOffset});

    uint32_t trailing[3] = {};
    if (tag == MakeTag("GADD")) {
        TGroupItem item;
        item.DeSerialize(body, length);
        fGroupManager->AddGroup(item.GroupID, item);
    } else if (tag == MakeTag("GMOD")) {
        TGroupItem item;
        item.DeSerialize(body, length);
        fGroupManager->ModGroup(item);
    } else if (tag == MakeTag("GDEL")) {
        fGroupManager->DelGroup(ReadU32(body));
    } else if (tag == MakeTag("GMOV")) {
        fGroupManager->MoveGroup(ReadU32(body), ReadU32(body + 4), TGroupMoveOp(body[8]));
    } else if (tag == MakeTag("ADTG")) {
        foundation::TCardinalList ids = ReadIdList(aCommand, body, length, trailing, 1);
        fGroupManager->AddToGroup(trailing[0], ids);
    } else if (tag == MakeTag("DLFG")) {
        foundation::TCardinalList ids = ReadIdList(aCommand, body, length, trailing, 2);
        // Only the flag's low byte counts.
        fGroupManager->DelFromGroup(trailing[0], (trailing[1] & 0xFF) != 0, ids);
    } else if (tag == MakeTag("MVTG")) {
        foundation::TCardinalList ids = ReadIdList(aCommand, body, length, trailing, 3);
        fGroupManager->MoveToGroup(trailing[1], trailing[0], (trailing[2] & 0xFF) != 0, ids);
    }
    ReplyList(aCommand, requestId);
}

foundation::TCardinalList TVQKDXGroupManagerNode::ReadIdList(TVQKDXCommand* aCommand, const uint8_t* aData,
                                                             uint32_t aLength, uint32_t* aTrailing,
                                                             size_t aTrailingCount) {
    foundation::TCardinalList ids;
    if (!ids.DeSerialize(aData, aLength) || !FillsExactly(aData, aLength, ids.size()))
        RaiseFmt("%s refused: the id list does not match its %d bytes",
                 {aCommand->CommandTagAsString(), aLength});
    if (ids.size() < aTrailingCount)
        RaiseFmt("%s refused: the id list holds %d values, at least %d are needed",
                 {aCommand->CommandTagAsString(), int(ids.size()), int(aTrailingCount)});
    for (size_t i = 0; i < aTrailingCount; ++i) {
        aTrailing[i] = ids.back();
        ids.pop_back();
    }
    return ids;
}

void TVQKDXGroupManagerNode::ReplyList(TVQKDXCommand* aCommand, uint32_t aRequestId) {
    ReplyWithGrid(*this, MakeTag("LRDY"), aCommand, aRequestId, fGroupManager->GetGroupList());
}

} // namespace service
