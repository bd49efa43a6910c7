// A result set read from a grid without copying its values: the fields point into the set's own
// copy of the grid, and all field objects live in one block.
#pragma once

#include "service/db/db.h"

#include <memory>

namespace service {

// A field that points at bytes it does not own.
class TVirtualDBField : public TDBField {
public:
    TVirtualDBField() = default;
    // The bytes belong to the grid: the base class must not free them.
    ~TVirtualDBField() override { fData = nullptr; }
    FOUNDATION_CLASS(TVirtualDBField);
    void SetData(const void* aData, TDBDataType aType, int32_t aSize) override;
};

class TVirtualResultSet : public TDBResultSet {
public:
    ~TVirtualResultSet() override;
    FOUNDATION_CLASS(TVirtualResultSet);
    void Clear() override;
    // The caller's buffer may go away afterwards; false when the grid is unreadable.
    bool DeSerialize(const void* aData, size_t aSize);

private:
    std::unique_ptr<TVirtualDBField[]> fFirstField;
    std::unique_ptr<uint8_t[]> fData;
    size_t fDataSize = 0;
};

} // namespace service
