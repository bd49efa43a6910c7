/*
 * Both entry points end in one pugixml parse: a file is read whole into memory, then handled like
 * bytes passed in.
 */
#include "app/client/xml.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace app {

void TXMLDocument::LoadFromFile(const std::string& aFileName) {
    std::ifstream in(aFileName, std::ios::binary);
    if (!in) throw EXMLException("Cannot open file \"" + aFileName + "\"");
    LoadFromStream(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void TXMLDocument::LoadFromStream(const std::string& aBytes) {
    size_t size = aBytes.size();
    while (size > 0 && aBytes[size - 1] == '\0')
        --size;
    pugi::xml_parse_result result =
        fDocument.load_buffer(aBytes.data(), size, pugi::parse_default, pugi::encoding_auto);
    // Empty or all-zero input skips the second reading and throws below. UTF-16LE text ending in
    // 3E 00 is cut to an odd size, so size & 1 adds one byte back, never past the input.
    if (!result && size > 0) {
        // The cut also took the zero high byte of a last character below 256: give it back.
        const size_t units = std::min(aBytes.size(), size + (size & 1));
        result = fDocument.load_buffer(aBytes.data(), units, pugi::parse_default, pugi::encoding_utf16_le);
    }
    if (!result) throw EXMLException(std::string("XML parse error: ") + result.description());
}

} // namespace app
