/*
 * Writes and reads a group item's five travelling properties as a plain sequence of binary values;
 * the form carries no field names, so both methods must keep the same order.
 */
#include "service/payloads/groupitem.h"

#include "foundation/serialization.h"

namespace service {

std::string TGroupItem::Serialize() const {
    foundation::TBinarySerializer w;
    w.Write(GroupID);
    w.Write(IconIndex);
    w.WriteString(Name);
    w.Write(uint8_t(ItemType));
    w.WriteString(Comment);
    return w.AsRawByteString();
}

void TGroupItem::DeSerialize(const void* aBuffer, size_t aSize) {
    foundation::TBinaryDeSerializer r(aBuffer, int64_t(aSize));
    // Reading into locals first means an exception from any read comes before the first member is
    // assigned.
    const uint32_t groupId = r.ReadCardinal();
    const int32_t iconIndex = r.ReadInteger();
    std::string name = r.ReadString();
    const uint8_t itemType = r.ReadByte();
    std::string comment = r.ReadString();
    GroupID = groupId;
    IconIndex = iconIndex;
    Name = std::move(name);
    ItemType = TGroupItemType(itemType);
    Comment = std::move(comment);
}

} // namespace service
