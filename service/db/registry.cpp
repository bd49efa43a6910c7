/*
 * Turns a registry value of several strings into a list and back. Both functions raise on a null
 * list, and both work on one byte buffer in which each string is closed by a zero.
 */
#include "service/db/registry.h"

namespace service {

int ReadMultiString(platform::TRegistry& aRegistry, const std::string& aName,
                    std::vector<std::string>* aList) {
    if (!aList) throw ERegistryException("Invalid parameter: nil pointer");
    aList->clear();
    platform::TRegDataType type;
    std::string data;
    if (!aRegistry.ReadData(aName, type, data) || data.empty()) return 0;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\0', pos);
        if (end == std::string::npos) end = data.size();
        std::string item = data.substr(pos, end - pos);
        // A later empty string is the end mark, not an item: a, 0, b, 0, 0 gives two strings.
        if (item.empty() && !aList->empty()) break;
        aList->push_back(std::move(item));
        pos = end + 1;
    }
    return static_cast<int>(aList->size());
}

void WriteMultiString(platform::TRegistry& aRegistry, const std::string& aName,
                      const std::vector<std::string>* aList) {
    if (!aList) throw ERegistryException("Invalid parameter: nil pointer");
    std::string data;
    for (const std::string& item : *aList) {
        data += item;
        data += '\0';
    }
    data += '\0';
    // An empty list still gets two zeros, the string's and the list's.
    if (aList->empty()) data += '\0';
    if (!aRegistry.WriteData(aName, platform::rdMultiString, data.data(), data.size()))
        throw ERegistryException("Failed to set data for '" + aName + "': " + aRegistry.LastError());
}

} // namespace service
