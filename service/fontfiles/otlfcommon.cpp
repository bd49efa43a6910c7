/*
 * Collects the feature tags of a layout table: the header gives the offset of the feature list,
 * and its records give a tag each. The script and lookup offsets are read just to move past them.
 */
#include "service/fontfiles/otlfcommon.h"

namespace service {

bool TSFNTOtlfCommonTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    uint32_t version = 0;
    uint16_t scriptListOffset = 0, featureListOffset = 0, lookupListOffset = 0;
    if (!aStream.CanRead(10)) fIntegrity->Error("Unable to read opentype layout feature table header!");
    aStream.ReadU32(version);
    aStream.ReadU16(scriptListOffset);
    aStream.ReadU16(featureListOffset);
    aStream.ReadU16(lookupListOffset);
    // The low half is the minor version, so 1.0 (0x00010000) and 1.1 (0x00010001) pass without a
    // warning.
    if ((version & 0xFFFF) > 1)
        fIntegrity->Warning("Unsupported opentype layout feature table version %d!", {version & 0xFFFF});
    // An offset inside the 10-byte header, 0 included, counts as no feature list.
    if (featureListOffset < 10) return result;
    if (!aStream.Seek(featureListOffset))
        fIntegrity->Error("opentype layout feature featurelist offset %d out of range", {featureListOffset});
    uint16_t featureCount = 0;
    if (!aStream.ReadU16(featureCount)) fIntegrity->Error("Unable to read feature count!");
    if (!aStream.CanRead(size_t(featureCount) * 6))
        fIntegrity->Error("Unable to read feature table records!");
    fFeatures.reserve(featureCount);
    for (unsigned i = 0; i < featureCount; ++i) {
        const uint8_t* p = aStream.Current();
        // "kern" becomes 0x6E72656B.
        fFeatures.push_back(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                            (uint32_t(p[3]) << 24));
        // A record is a 4-byte tag and a 2-byte offset, which is not used.
        aStream.Skip(6);
    }
    return result;
}

} // namespace service
