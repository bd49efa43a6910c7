// The font information as each font format reads it from its file.
#pragma once

#include "service/fontfiles/fontformats.h"
#include "service/payloads/fontinformation.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

class TFontFormatInformation : public TFontInformation {
public:
    virtual const char* ClassName() const { return "TFontFormatInformation"; }
    virtual void ExtractFromFont(TFontFormat* aFont);
    virtual void Normalize();
    // Copies every field but the variation flag and the variations.
    void Assign(const TFontFormatInformation& aSource);
    // An empty object of the same kind, so that a copy for another instance normalises alike.
    virtual std::unique_ptr<TFontFormatInformation> CreateSibling() const {
        return std::make_unique<TFontFormatInformation>();
    }

    std::string fJoinedCopyright;
    bool fContainsFamilyPref = false;
    bool fContainsSubFamilyPref = false;
};

using TFontFormatInformationList = std::vector<std::unique_ptr<TFontFormatInformation>>;

// Information classes by the class name of the font format they read.
class TFontFormatInformationFactory {
public:
    static std::unique_ptr<TFontFormatInformation> CreateInstance(const std::string& aFontClassName);
    static bool IsRegistered(const std::string& aFontClassName);
};

} // namespace service
