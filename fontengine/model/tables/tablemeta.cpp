/*
 * Reads and writes the meta table, keeping only its dlng and slng texts. The stream holds a
 * 16-byte header, then 12-byte records of tag, offset and length, then the texts those records
 * point to. Between load and save the two strings can travel through the global metrics, which
 * carry them from one table object to another.
 */
#include "fontengine/model/tables/tablemeta.h"

#include "fontengine/variations/fontglobalmetrics.h"

namespace fontengine {

namespace {
constexpr uint32_t cMaxDataMap = 10000;
constexpr uint32_t cTagDlng = 0x646C6E67;
constexpr uint32_t cTagSlng = 0x736C6E67;
} // namespace

void TTableMeta::LoadFromStream(TStream& aStream) {
    const int64_t start = aStream.Position();
    const int64_t size = aStream.Size();
    fVersion = ReadUInt32BE(aStream);
    fFlags = ReadUInt32BE(aStream);
    ReadUInt32BE(aStream);
    uint32_t count = ReadUInt32BE(aStream);
    if (fVersion == 1) {
        // The header is already consumed, so the remaining bytes divided by 12 give the whole
        // records present: 30 bytes left mean 2 records.
        if (!CheckLength(aStream, int64_t(count) * 12)) count = uint32_t(Remaining(aStream) / 12);
        for (uint32_t i = 0; i < count; ++i) {
            // Reading a text moves the stream away from the records, so each record is located
            // from the table's start.
            aStream.SetPosition(start + 16 + 12 * int64_t(i));
            uint32_t tag = ReadUInt32BE(aStream);
            uint32_t offset = ReadUInt32BE(aStream);
            uint32_t length = ReadUInt32BE(aStream);
            if (length > cMaxDataMap || (tag != cTagDlng && tag != cTagSlng)) continue;
            // Summed in 64 bits, so a large offset plus length cannot wrap round and pass the
            // test.
            if (start + int64_t(offset) + length > size) {
                MarkUnreadable("a data map lies beyond the table");
                continue;
            }
            aStream.SetPosition(start + offset);
            std::string text = ReadAnsiChars(aStream, int(length));
            (tag == cTagDlng ? fDataDlng : fDataSlng) = text;
        }
    } else {
        DebugMessageFmt("Unknown meta table version (%d)", {fVersion});
    }
    fVersion = 1;
    fFlags = 0;
}

void TTableMeta::SaveToStream(TStream& aStream) const {
    const uint32_t maps = uint32_t(NumDataMaps());
    // Texts begin right after the records. With both present that is 16 + 24 = 40, so a 5-byte
    // dlng text lies at 40 and slng at 45.
    uint32_t dataOffset = 16 + 12 * maps;
    WriteUInt32BE(aStream, fVersion);
    WriteUInt32BE(aStream, fFlags);
    WriteUInt32BE(aStream, dataOffset);
    WriteUInt32BE(aStream, maps);
    for (auto [tag, text] : {std::pair{cTagDlng, &fDataDlng}, std::pair{cTagSlng, &fDataSlng}}) {
        if (text->empty()) continue;
        WriteUInt32BE(aStream, tag);
        WriteUInt32BE(aStream, dataOffset);
        WriteUInt32BE(aStream, uint32_t(text->size()));
        dataOffset += uint32_t(text->size());
    }
    // Same order as the records above, whose offsets were computed on that basis.
    WriteAnsiChars(aStream, fDataDlng);
    WriteAnsiChars(aStream, fDataSlng);
}

void TTableMeta::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
    aGlobalMetrics.fDataDlng = fDataDlng;
    aGlobalMetrics.fDataSlng = fDataSlng;
}

void TTableMeta::GlobalMetricsExport(const TGlobalMetrics& aGlobalMetrics) {
    fDataDlng = aGlobalMetrics.fDataDlng;
    fDataSlng = aGlobalMetrics.fDataSlng;
}

} // namespace fontengine
