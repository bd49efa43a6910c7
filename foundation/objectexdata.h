// A base object with a name and a free slot for the caller's own data.
#pragma once

#include "foundation/exceptions.h"

#include <memory>
#include <string>

namespace foundation {

class TObjectExData : public TObjectEx {
public:
    TObjectExData() = default;
    explicit TObjectExData(std::string aName) : Name(std::move(aName)) {}
    FOUNDATION_CLASS(TObjectExData);

    std::string Name;
    // Owned; freed with the object.
    std::unique_ptr<TObjectEx> UserData;
};

} // namespace foundation
