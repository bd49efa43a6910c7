/*
 * Parses the table's header, its axis records and its named instances into the public members of
 * the class. The axis count read first fixes how many coordinates each instance carries, so both
 * parts depend on the same header values. Structural damage is reported through fIntegrity->Error,
 * which throws and ends the load; an unexpected major version is only a warning. Members filled
 * before such an exception keep what they hold.
 */
#include "service/fontfiles/fvar.h"

namespace service {

namespace {
// Stores the raw 16.16 bits, so 0x00010000 reads as 1.0; on a short read f keeps its old value.
bool ReadFixed(foundation::TByteReader& s, Fixed& f) {
    int32_t v;
    if (!s.ReadS32(v)) return false;
    f.Value = v;
    return true;
}
} // namespace

bool TSFNTFvarTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags) {
    bool result = TSFNTTable::LoadFromStream(aStream, aFlags);
    uint16_t majorVersion = 0, minorVersion = 0, axesArrayOffset = 0, reserved = 0, axisCount = 0,
             axisSize = 0, instanceCount = 0, instanceSize = 0;
    if (!aStream.CanRead(16)) fIntegrity->Error("Unable to read fvartable header!");
    aStream.ReadU16(majorVersion);
    aStream.ReadU16(minorVersion);
    aStream.ReadU16(axesArrayOffset);
    aStream.ReadU16(reserved);
    aStream.ReadU16(axisCount);
    aStream.ReadU16(axisSize);
    aStream.ReadU16(instanceCount);
    aStream.ReadU16(instanceSize);
    if (majorVersion != 1) fIntegrity->Warning("Unsupported fvar table version %d!", {majorVersion});
    if (axisCount != 0) {
        if (!aStream.Seek(axesArrayOffset))
            fIntegrity->Error("fvar variation axis offset %d out of range", {axesArrayOffset});
        fVariationAxisRecordCount = axisCount;
        // Checked as a whole before the vector is sized, so the unchecked reads in the loop stay
        // in bounds: 2 axes need 40 bytes.
        if (!aStream.CanRead(size_t(axisCount) * 20)) fIntegrity->Error("Unable to read axis records!");
        VariationAxisRecords.resize(axisCount);
        for (TVariationAxisRecord& a : VariationAxisRecords) {
            aStream.ReadU32(a.axisTag);
            ReadFixed(aStream, a.minValue);
            ReadFixed(aStream, a.defaultValue);
            ReadFixed(aStream, a.maxValue);
            aStream.ReadU16(a.flags);
            aStream.ReadU16(a.axisNameID);
            if (a.axisTag == MakeSfntTag("wght") &&
                (a.minValue.AsDouble() < 1.0 || a.maxValue.AsDouble() > 1000.0))
                Valid = false;
        }
    }
    if (instanceCount != 0) {
        fInstanceRecordCount = instanceCount;
        // Instance records may overlap (a short instanceSize), but the coordinates kept must not
        // exceed what the table can hold.
        if (uint64_t(instanceCount) * (4 + 4 * uint64_t(axisCount)) > aStream.Size())
            fIntegrity->Error("Unable to read axis records!");
        vInstanceRecords.reserve(instanceCount);
        for (unsigned i = 0; i < instanceCount; ++i) {
            // With axes at 16, two of 20 bytes each, and instances of 12 bytes, instance 1 starts
            // at 16 + 40 + 12 = 68. The sum is 64-bit, so large counts cannot wrap ahead of the
            // size check.
            const uint64_t pos =
                axesArrayOffset + uint64_t(axisCount) * axisSize + uint64_t(i) * instanceSize;
            if (pos > aStream.Size() || !aStream.Seek(size_t(pos)))
                fIntegrity->Error("fvar instances offset %d out of range", {(unsigned long long)pos});
            TInstanceRecord rec;
            if (!aStream.ReadU16(rec.subfamilyNameID) || !aStream.ReadU16(rec.flags))
                fIntegrity->Error("Unable to read axis records!");
            if (!aStream.CanRead(size_t(axisCount) * 4)) fIntegrity->Error("Unable to read axis records!");
            rec.coordinates.resize(axisCount);
            for (Fixed& c : rec.coordinates)
                ReadFixed(aStream, c);
            // With 2 axes the fixed part is 4 + 8 = 12 bytes, so a 14-byte record has the name id;
            // otherwise it stays 0.
            if (instanceSize > 4 + 4 * uint32_t(axisCount) && !aStream.ReadU16(rec.postScriptNameID))
                fIntegrity->Error("Unable to read axis records!");
            vInstanceRecords.push_back(std::move(rec));
        }
    }
    return result;
}

} // namespace service
