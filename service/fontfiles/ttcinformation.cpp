/*
 * Builds the information of a font collection by giving each member font its own object, chosen by
 * whether the member has CFF outlines, and keeping these in member order. The member objects run
 * their base class's extraction first and then overwrite what differs within a collection. An
 * integrity error in a member ends the extraction, after the member's findings were copied to the
 * collection's log.
 */
#include "service/fontfiles/ttcinformation.h"

#include "service/fontfiles/ttcollection.h"

namespace service {

void TTTC_TFFontInformations::ExtractFromFont(TFontFormat* aFont) {
    TTrueTypeFontInformation::ExtractFromFont(aFont);
    fFontType = ftOpenTypeCollectionTT;
}

void TTTC_OTFontInformations::ExtractFromFont(TFontFormat* aFont) {
    TOpenTypeFontInformation::ExtractFromFont(aFont);
    fFontType = ftOpenTypeCollectionCFF;
}

void TTTC_OTFontInformations::ExtractNames(uint16_t aPlatform, uint16_t aEncodingId, TEncoding* aEncoding,
                                           const TPreferredLanguages& aLanguages) {
    TOpenTypeFontInformation::ExtractNames(aPlatform, aEncodingId, aEncoding, aLanguages);
    std::string full;
    if (GetName(4, full, aLanguages, aEncoding) && !full.empty()) fFullFontName = full;
}

void TTTCInformation::ExtractFromFont(TFontFormat* aFont) {
    auto* collection = dynamic_cast<TTrueTypeCollection*>(aFont);
    if (!collection) {
        fFontType = ftUnknown;
        return;
    }
    for (const auto& member : collection->Fonts()) {
        std::unique_ptr<TSFNTFontInformation> info;
        if (member->ContainsCFFBasedOutlines())
            info = std::make_unique<TTTC_OTFontInformations>();
        else
            info = std::make_unique<TTTC_TFFontInformations>();
        try {
            info->ExtractFromFont(member.get());
        } catch (const EFontIntegrityException&) {
            TIntegrityErrorCode code = member->Integrity().ErrorCode();
            member->Integrity().CopyTo(collection->Integrity());
            collection->Integrity().SetErrorCode(code);
            throw;
        }
        // The last member decides: a TrueType member followed by a CFF one leaves
        // ftOpenTypeCollectionCFF.
        fFontType = info->fFontType;
        fInfos.push_back(std::move(info));
    }
}

void TTTCInformation::Normalize() {
    TFontFormatInformation::Normalize();
    for (auto& info : fInfos)
        info->Normalize();
}

} // namespace service
