// The four payloads of the user-data commands (tags, tags by id, exchange file, note), which the
// desktop program writes and the service reads.
#pragma once

#include "foundation/cardinallist.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace service {

// Each reader raises the serialiser's read errors on a malformed payload; a count is checked
// against the bytes left before anything is allocated.
class TFontTagData {
public:
    foundation::TCardinalList FontIds;
    std::string Tags; // tag names as comma-separated text

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

class TFontTagDataById {
public:
    foundation::TCardinalList FontIds;
    foundation::TCardinalList TagIds;

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

class TFontExportData {
public:
    std::string Filename;

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

class TFontNoteData {
public:
    foundation::TCardinalList FontIds;
    std::string Note;

    std::string Serialize() const;
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
};

} // namespace service
