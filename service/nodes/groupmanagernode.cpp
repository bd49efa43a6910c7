#include "service/nodes/groupmanagernode.h"

#include "foundation/bytereader.h"
#include "foundation/initializer.h"
#include "foundation/serialization.h"
#include "service/db/serialization.h"
#include "service/host/nodepackets.h"

namespace service {

namespace {

void GroupManagerNodeUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TPipeServerNode::Register<TVQKDXGroupManagerNode>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(GroupManagerNodeUnit, 55);

// Every request begins with the request id and the body's length; the body follows at offset 8.
constexpr uint32_t kBodyOffset = 8;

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
    // The requests of the node, one row each: a sized body is as long as its length field says; the
    // length of GDEL and GMOV is not looked at, but their fixed fields must be there.
    struct TRequest {
        TVQKDXCommandSignature Tag;
        bool Sized;
        uint32_t FixedSize;
        void (*Handle)(TVQKDXGroupManagerNode& aNode, TVQKDXCommand* aCommand,
                       const foundation::TByteReader& aBody);
    };
    static constexpr TRequest kRequests[] = {
        {MakeTag("GADD"), true, 0,
         [](TVQKDXGroupManagerNode& aNode, TVQKDXCommand*, const foundation::TByteReader& aBody) {
             TGroupItem item;
             item.DeSerialize(aBody.Memory(), uint32_t(aBody.Size()));
             aNode.fGroupManager->AddGroup(item.GroupID, item);
         }},
        {MakeTag("GMOD"), true, 0,
         [](TVQKDXGroupManagerNode& aNode, TVQKDXCommand*, const foundation::TByteReader& aBody) {
             TGroupItem item;
             item.DeSerialize(aBody.Memory(), uint32_t(aBody.Size()));
             aNode.fGroupManager->ModGroup(item);
         }},
        {MakeTag("GDEL"), false, 4,
         [](TVQKDXGroupManagerNode& aNode, TVQKDXCommand*, const foundation::TByteReader& aBody) {
             uint32_t groupId = 0;
             aBody.ReadU32LEAt(0, groupId);
             aNode.fGroupManager->DelGroup(groupId);
         }},
        {MakeTag("GMOV"), false, 9,
         [](TVQKDXGroupManagerNode& aNode, TVQKDXCommand*, const foundation::TByteReader& aBody) {
             uint32_t groupId = 0, targetId = 0;
             uint8_t op = 0;
             aBody.ReadU32LEAt(0, groupId);
             aBody.ReadU32LEAt(4, targetId);
             aBody.ReadU8At(8, op);
             aNode.fGroupManager->MoveGroup(groupId, targetId, TGroupMoveOp(op));
         }},
        {MakeTag("ADTG"), true, 0,
         [](TVQKDXGroupManagerNode& aNode, TVQKDXCommand* aCommand, const foundation::TByteReader& aBody) {
             uint32_t trailing[1] = {};
             foundation::TCardinalList ids = aNode.ReadIdList(aCommand, aBody, trailing, 1);
             aNode.fGroupManager->AddToGroup(trailing[0], ids);
         }},
        {MakeTag("DLFG"), true, 0,
         [](TVQKDXGroupManagerNode& aNode, TVQKDXCommand* aCommand, const foundation::TByteReader& aBody) {
             uint32_t trailing[2] = {};
             foundation::TCardinalList ids = aNode.ReadIdList(aCommand, aBody, trailing, 2);
             // Only the flag's low byte counts.
             aNode.fGroupManager->DelFromGroup(trailing[0], (trailing[1] & 0xFF) != 0, ids);
         }},
        {MakeTag("MVTG"), true, 0,
         [](TVQKDXGroupManagerNode& aNode, TVQKDXCommand* aCommand, const foundation::TByteReader& aBody) {
             uint32_t trailing[3] = {};
             foundation::TCardinalList ids = aNode.ReadIdList(aCommand, aBody, trailing, 3);
             aNode.fGroupManager->MoveToGroup(trailing[1], trailing[0], (trailing[2] & 0xFF) != 0, ids);
         }},
        {MakeTag("LIST"), false, 0,
         [](TVQKDXGroupManagerNode&, TVQKDXCommand*, const foundation::TByteReader&) {}},
    };
    const uint32_t tag = aCommand->CommandSig();
    const TRequest* request = nullptr;
    for (const TRequest& r : kRequests)
        if (r.Tag == tag) request = &r;
    if (!request) {
        UnknownCommand(aCommand);
        return;
    }
    const uint32_t size = aCommand->DataSize();
    const foundation::TByteReader data(aCommand->Data(), size);
    uint32_t requestId = 0, length = 0;
    if (!data.ReadU32LEAt(0, requestId) || !data.ReadU32LEAt(4, length))
        RaiseFmt("%s refused: %d bytes do not hold the request id and length",
                 {aCommand->CommandTagAsString(), size});
    const uint32_t need = request->Sized ? length : request->FixedSize;
    foundation::TByteReader body;
    if (!data.SubWindow(kBodyOffset, need, body))
        RaiseFmt("%s refused: the body needs %d bytes, %d follow",
                 {aCommand->CommandTagAsString(), need, size - kBodyOffset});
    request->Handle(*this, aCommand, body);
    ReplyList(aCommand, requestId);
}

foundation::TCardinalList TVQKDXGroupManagerNode::ReadIdList(TVQKDXCommand* aCommand,
                                                             const foundation::TByteReader& aBody,
                                                             uint32_t* aTrailing, size_t aTrailingCount) {
    const uint8_t* aData = aBody.Memory();
    const uint32_t aLength = uint32_t(aBody.Size());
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
