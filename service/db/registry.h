// Multi-string values of the registry.
#pragma once

#include "foundation/exceptions.h"
#include "platform/registry.h"

#include <string>
#include <vector>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(ERegistryException, Exception);

// Reads the strings up to the first empty one (the first string counts even when empty) into the
// cleared list; returns the count, 0 when the value is missing or empty.
int ReadMultiString(platform::TRegistry& aRegistry, const std::string& aName,
                    std::vector<std::string>* aList);
// Writes the strings, each closed by a zero, and one more zero.
void WriteMultiString(platform::TRegistry& aRegistry, const std::string& aName,
                      const std::vector<std::string>* aList);

} // namespace service
