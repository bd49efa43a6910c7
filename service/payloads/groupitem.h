// The group item payload: one group's editable properties as they travel between the service and
// its clients, and the moves a client may ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace service {

enum TGroupItemType : uint8_t {
    itNormal = 0,
    itLibPath = 1,
    itLibPathNW = 2,
    itLibSubPath = 3,
    itLibSubPathNW = 4,
};

enum TGroupMoveOp : uint8_t {
    gmoChild = 0, // the source becomes the last child of the destination
    gmoAbove = 1, // the sibling just before the destination
    gmoBelow = 2, // the sibling just after it
};

// Only GroupID, IconIndex, Name, ItemType and Comment travel; the rest is the client's own.
class TGroupItem {
public:
    uint32_t GroupID = 0; // in an add request, the new group's parent
    int32_t IconIndex = 0;
    std::string Name;
    std::string Comment;
    int32_t Count = 0;
    int32_t RCount = 0;
    TGroupItemType ItemType = itNormal;
    uint16_t Flags = 0;
    uint32_t LibPathId = 0;
    std::string GroupPath;

    std::string Serialize() const;
    // Reads the five wire values in order with the deserialiser's widening readers; raises the
    // deserialiser's error on missing or mistyped data and then leaves the item unchanged.
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
    void Assign(const TGroupItem& aGroupItem) { *this = aGroupItem; }
};

} // namespace service
