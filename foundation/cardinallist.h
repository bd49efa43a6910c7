// A list of 32-bit ids with its wire form (a one-column grid of the serialiser's values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class TCardinalList : public std::vector<uint32_t> {
public:
    using std::vector<uint32_t>::vector;

    // ShortInt 1 (the column count), Integer count, an empty column name, then each value.
    std::string Serialize() const;
    // True on success. A failure never raises: before the count it leaves the list unchanged;
    // after it the list has that length with the values read so far at the front. A count the
    // bytes cannot hold fails before the list is touched.
    bool DeSerialize(std::string_view aString);
    bool DeSerialize(const void* aBuffer, uint32_t aSize);

    // Splits at commas and blanks; each part is a signed 32-bit number, 0 when it is not one.
    void FromCommaSeparated(std::string_view aString);
    // The values as signed 32-bit decimals joined by ",".
    std::string ToCommaSeparated() const;

    void AddUnique(uint32_t aValue);
    void Assign(const TCardinalList& aSource) { *this = aSource; }
};

} // namespace foundation
