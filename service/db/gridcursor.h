// Reads a serialised grid's values in place, for readers that walk every field of a large view:
// the letters the service writes (integers, cardinals, text) straight from the bytes, anything
// else, and anything malformed, through the serialiser's own reader at the same position, so
// both accept, convert and refuse the same input.
#pragma once

#include "foundation/serialization.h"
#include "foundation/strings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace service {

class TGridCursor {
public:
    TGridCursor(const void* aData, size_t aSize) : fData(static_cast<const uint8_t*>(aData)), fSize(aSize) {}

    int32_t ReadInteger() {
        int32_t value;
        if (Fixed(foundation::tlInteger, &value, 4)) return value;
        return Fallback([](foundation::TBinaryDeSerializer& aReader) { return aReader.ReadInteger(); });
    }
    uint32_t ReadCardinal() {
        uint32_t value;
        if (Fixed(foundation::tlCardinal, &value, 4)) return value;
        return Fallback([](foundation::TBinaryDeSerializer& aReader) { return aReader.ReadCardinal(); });
    }
    // A text value as UTF-8.
    std::string ReadString() {
        const uint8_t* at;
        uint32_t units;
        if (Text(at, units)) {
            std::string out(units, '\0');
            for (uint32_t i = 0; i < units; ++i) {
                if (at[2 * i + 1] != 0 || at[2 * i] >= 0x80) return Utf8Of(at, units);
                out[i] = char(at[2 * i]);
            }
            return out;
        }
        return Fallback([](foundation::TBinaryDeSerializer& aReader) { return aReader.ReadString(); });
    }
    // True when the next value is exactly the text "Y".
    bool ReadYes() {
        const uint8_t* at;
        uint32_t units;
        if (Text(at, units)) return units == 1 && at[0] == 'Y' && at[1] == 0;
        return Fallback(
            [](foundation::TBinaryDeSerializer& aReader) { return aReader.ReadWideString() == u"Y"; });
    }
    void SkipString() {
        const uint8_t* at;
        uint32_t units;
        if (!Text(at, units))
            Fallback(
                [](foundation::TBinaryDeSerializer& aReader) { return aReader.ReadWideString().size(); });
    }
    size_t Remaining() const { return fSize - fPos; }

private:
    bool Fixed(char aLetter, void* aValue, size_t aBytes) {
        if (fSize - fPos < aBytes + 2 || fData[fPos] != uint8_t(aLetter) ||
            fData[fPos + 1 + aBytes] != uint8_t(foundation::kValueSeparator))
            return false;
        std::memcpy(aValue, fData + fPos + 1, aBytes); // little-endian, as the host
        fPos += aBytes + 2;
        return true;
    }
    // A whole, even-length text value in place.
    bool Text(const uint8_t*& aAt, uint32_t& aUnits) {
        if (fSize - fPos < 6) return false;
        const uint8_t letter = fData[fPos];
        if (letter != uint8_t(foundation::tlString) && letter != uint8_t(foundation::tlWideString))
            return false;
        uint32_t length;
        std::memcpy(&length, fData + fPos + 1, 4);
        if ((length & 1) != 0 || fSize - fPos - 6 < length ||
            fData[fPos + 5 + length] != uint8_t(foundation::kValueSeparator))
            return false;
        aAt = fData + fPos + 5;
        aUnits = length / 2;
        fPos += size_t(length) + 6;
        return true;
    }
    static std::string Utf8Of(const uint8_t* aAt, uint32_t aUnits) {
        std::u16string text(aUnits, u'\0');
        for (uint32_t i = 0; i < aUnits; ++i)
            text[i] = char16_t(aAt[2 * i] | (aAt[2 * i + 1] << 8));
        return foundation::Utf16ToUtf8(text);
    }
    template <class F> std::invoke_result_t<F, foundation::TBinaryDeSerializer&> Fallback(F aRead) {
        foundation::TBinaryDeSerializer reader(fData + fPos, int64_t(fSize - fPos));
        auto value = aRead(reader);
        fPos = fSize - size_t(reader.Remaining());
        return value;
    }

    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

} // namespace service
