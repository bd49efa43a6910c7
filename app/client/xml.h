// A thin XML reader for feeds: trailing zero bytes are cut off, and data whose encoding cannot be
// recognised is read again as UTF-16LE. Parse errors reach the caller.
#pragma once

#include "foundation/exceptions.h"

#include <pugixml.hpp>

#include <string>

namespace app {

using foundation::Exception;
FOUNDATION_EXCEPTION(EXMLException, Exception);

class TXMLDocument {
public:
    void LoadFromFile(const std::string& aFileName);
    void LoadFromStream(const std::string& aBytes);
    const pugi::xml_document& Document() const { return fDocument; }

private:
    pugi::xml_document fDocument;
};

} // namespace app
