#include "foundation/cardinallist.h"

#include "foundation/serialization.h"

#include <algorithm>
#include <charconv>

namespace foundation {

namespace {

// The smallest value the list can hold on the wire: letter, one byte, separator.
constexpr int64_t kMinValueBytes = 3;

bool IsBlank(char c) {
    return c > 0 && c <= ' ';
}

// A signed 32-bit decimal number, optionally signed; anything else is 0.
int32_t ToInteger(std::string_view aText) {
    if (!aText.empty() && aText.front() == '+') aText.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), value);
    if (ec != std::errc() || end != aText.data() + aText.size() || aText.empty()) return 0;
    return value;
}

// Parts of a comma-separated text as delimited text splits them: commas and blanks separate,
// double quotes keep a part together, and a comma at the very end adds an empty part.
std::vector<std::string> SplitDelimited(std::string_view aText) {
    std::vector<std::string> parts;
    size_t p = 0, n = aText.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlank(aText[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string part;
        if (aText[p] == '"') {
            ++p;
            while (p < n) {
                if (aText[p] == '"') {
                    if (p + 1 < n && aText[p + 1] == '"') {
                        part += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                part += aText[p++];
            }
        } else {
            while (p < n && !IsBlank(aText[p]) && aText[p] != ',')
                part += aText[p++];
        }
        parts.push_back(part);
        skipBlanks();
        if (p < n && aText[p] == ',') {
            if (p + 1 == n) parts.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return parts;
}

} // namespace

std::string TCardinalList::Serialize() const {
    TBinarySerializer w;
    w.Write(int8_t(1));
    w.Write(int32_t(size()));
    w.WriteString("");
    for (uint32_t value : *this)
        w.Write(value);
    return w.AsRawByteString();
}

bool TCardinalList::DeSerialize(std::string_view aString) {
    return DeSerialize(aString.data(), uint32_t(std::min<size_t>(aString.size(), UINT32_MAX)));
}

bool TCardinalList::DeSerialize(const void* aBuffer, uint32_t aSize) {
    if (!aBuffer && aSize > 0) return false;
    try {
        TBinaryDeSerializer r(aBuffer, aSize);
        if (r.ReadInteger() != 1) r.Raise("TCardinalList can have only 1 column");
        int32_t count = r.ReadInteger();
        r.ReadString();
        if (count < 0 || count > r.Remaining() / kMinValueBytes) return false;
        resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            (*this)[size_t(i)] = uint32_t(r.ReadInteger());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TCardinalList::FromCommaSeparated(std::string_view aString) {
    clear();
    for (const auto& part : SplitDelimited(aString)) {
        std::string trimmed = Trim(part);
        push_back(uint32_t(ToInteger(trimmed)));
    }
}

std::string TCardinalList::ToCommaSeparated() const {
    std::string text;
    for (size_t i = 0; i < size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(int32_t((*this)[i]));
    }
    return text;
}

void TCardinalList::AddUnique(uint32_t aValue) {
    if (std::find(begin(), end(), aValue) == end()) push_back(aValue);
}

} // namespace foundation
