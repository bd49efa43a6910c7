/*
 * Reads the SVG table into uncompressed documents, adds documents for single glyphs, and writes
 * them all back gzip-compressed. Loading takes each record's bytes, inflates them when they carry
 * the gzip signature, and charges the result against a size budget for the whole table; a document
 * that fails is skipped and the rest still load. SVGDocuments is the shared state: loading
 * replaces it, AddDocument appends to it, and saving writes its records in the order held there.
 */
#include "fontengine/model/tables/tablesvg.h"

#include "fontengine/base/warningcollector.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <cstring>
#include <sstream>

namespace fontengine {

// Inflates in chunks of 64 KiB and tests the limit before appending, so aOutput never grows past
// aLimit. With a limit of 100000, the first full chunk is kept (65536), and a second full one
// would make 131072, so the call fails. Success requires reaching the end of the gzip stream;
// truncated input therefore fails even if some text came out. Bytes after that end are ignored.
bool GzipInflate(std::string_view aInput, int64_t aLimit, std::string& aOutput) {
    aOutput.clear();
    z_stream z{};
    // In zlib, 31 is the largest window (15) plus 16, which selects gzip framing alone; raw
    // deflate or zlib-framed data is rejected.
    if (inflateInit2(&z, 31) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aInput.data()));
    z.avail_in = uInt(aInput.size());
    char chunk[65536];
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        size_t produced = sizeof chunk - z.avail_out;
        if (int64_t(aOutput.size() + produced) > aLimit) {
            result = Z_MEM_ERROR;
            break;
        }
        aOutput.append(chunk, produced);
        // Without output and without input left, another round could make no progress, so this
        // ends the loop.
        if (result == Z_OK && produced == 0 && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END) aOutput.clear();
    return result == Z_STREAM_END;
}

std::string GzipDeflate(std::string_view aInput, int aLevel) {
    z_stream z{};
    deflateInit2(&z, aLevel, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, because the bound depends on its settings and
    // framing. A buffer of that size lets a single deflate call with Z_FINISH hold the whole
    // result; total_out then trims the surplus.
    std::string output(deflateBound(&z, uLong(aInput.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aInput.data()));
    z.avail_in = uInt(aInput.size());
    z.next_out = reinterpret_cast<Bytef*>(output.data());
    z.avail_out = uInt(output.size());
    deflate(&z, Z_FINISH);
    output.resize(z.total_out);
    deflateEnd(&z);
    return output;
}

TTableSVG::TTableSVG(const TTag& aTableTag) : TFontTable(aTableTag) {
    if (aTableTag != "SVG ") DebugMessageFmt("Creating Fonttable %s with tag %s", {ClassName(), aTableTag});
}

// Two bases are in play: the list offset counts from the start of the table, while each document
// offset counts from the start of the list. The reserved header field is never read, as the jump
// to the list passes over it.
void TTableSVG::LoadFromStream(TStream& aStream) {
    Clear();
    int64_t start = aStream.Position();
    fVersion = ReadUInt16BE(aStream);
    uint32_t listOffset = ReadUInt32BE(aStream);
    if (fVersion != 0) RaiseFontExceptionFmt("Unknown SVG table version (%d)", {int(fVersion)});
    int64_t list = start + listOffset;
    aStream.SetPosition(list);
    uint32_t count = ReadUInt16BE(aStream);
    // A count larger than the data is cut to the whole records that remain: 100 declared with 606
    // bytes left becomes 50.
    if (!CheckLength(aStream, 12 * int64_t(count)))
        count = uint32_t(std::max<int64_t>(0, Remaining(aStream) / 12));
    TBigEndianBlock records(aStream, 12 * int64_t(count));
    int64_t size = aStream.GetSize();
    int64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = 12 * i;
        auto document = std::make_unique<TSVGDocument>();
        document->StartGlyphID = records.UInt16(at);
        document->EndGlyphID = records.UInt16(at + 2);
        int64_t offset = list + records.UInt32(at + 4);
        int64_t length = records.UInt32(at + 8);
        // Tested before the buffer is allocated, so a record cannot ask for more memory than the
        // stream has bytes. Subtracting from size, after offset is known to be within it, keeps
        // the comparison free of overflow.
        if (offset > size || length > size - offset) {
            TWarningCollector::AddFmt("SVG document %d lies outside the table; skipped.", {int(i)});
            continue;
        }
        std::string bytes(size_t(length), '\0');
        aStream.SetPosition(offset);
        if (length > 0) aStream.ReadBuffer(bytes.data(), length);
        // The gzip signature 1F 8B followed by 8, the deflate method. Anything else is taken as
        // plain document text.
        if (bytes.size() > 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B &&
            uint8_t(bytes[2]) == 8) {
            std::string inflated;
            // The smaller of the document cap and what is left of the table cap. With 60 MiB
            // already held, the limit is 4 MiB rather than 16.
            int64_t limit = std::min(cMaxSVGDocumentSize, cMaxSVGTableSize - total);
            if (!GzipInflate(bytes, limit, inflated)) {
                TWarningCollector::AddFmt("SVG document %d is damaged or inflates beyond %d bytes; skipped.",
                                          {int(i), limit});
                continue;
            }
            bytes = std::move(inflated);
        } else if (int64_t(bytes.size()) > cMaxSVGTableSize - total) {
            TWarningCollector::AddFmt("SVG document %d would exceed %d bytes of SVG data; skipped.",
                                      {int(i), cMaxSVGTableSize});
            continue;
        }
        // Counts uncompressed bytes of kept documents only, so skipped ones use up no budget.
        // Records that point at the same bytes each get their own copy and are each counted.
        total += int64_t(bytes.size());
        document->Document.Write(bytes.data(), int64_t(bytes.size()));
        SVGDocuments.push_back(std::move(document));
    }
}

void TTableSVG::SaveToStream(TStream& aStream) const {
    fVersion = 0;
    // Compression comes first because the records, which precede the data, need the final sizes.
    std::vector<std::string> compressed;
    for (auto& document : SVGDocuments)
        compressed.push_back(GzipDeflate(document->Document.AsBytes()));
    TBigEndianWriter out;
    out.UInt16(0);
    // The list follows the header directly: 2 bytes of version, 4 of offset and 4 reserved make
    // 10.
    out.UInt32(10);
    out.UInt32(0);
    out.UInt16(uint32_t(SVGDocuments.size()) & 0xFFFF);
    // The first document starts after the count and the records. Two documents compressed to 300
    // and 200 bytes get offsets 26 and 326, both measured from the list.
    uint32_t offset = uint32_t(2 + 12 * SVGDocuments.size());
    for (size_t i = 0; i < SVGDocuments.size(); ++i) {
        out.UInt16(SVGDocuments[i]->StartGlyphID);
        out.UInt16(SVGDocuments[i]->EndGlyphID);
        out.UInt32(offset);
        out.UInt32(uint32_t(compressed[i].size()));
        offset += uint32_t(compressed[i].size());
    }
    out.WriteTo(aStream);
    for (auto& bytes : compressed)
        aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// Rewrites the root's id to "glyph" plus the index, the name by which OpenType finds a glyph's
// element; index 37 gives glyph37, replacing any id already there. Source that does not parse, or
// has no root element, is stored as it came.
void TTableSVG::AddDocument(int32_t aGlyphIndex, const TMemoryStream& aColorSVGDocument) {
    auto document = std::make_unique<TSVGDocument>();
    document->StartGlyphID = document->EndGlyphID = uint16_t(aGlyphIndex);
    std::string source = aColorSVGDocument.AsBytes();
    // The DOM reader never loads outside resources; entities of a DOCTYPE are not expanded.
    pugi::xml_document dom;
    std::string written;
    // parse_full also keeps comments, processing instructions, the DOCTYPE and a declaration,
    // which the default mode would drop from the rewritten text.
    if (dom.load_buffer(source.data(), source.size(), pugi::parse_full) && dom.document_element()) {
        pugi::xml_node root = dom.document_element();
        pugi::xml_attribute id = root.attribute("id");
        if (!id) id = root.append_attribute("id");
        id.set_value(("glyph" + std::to_string(aGlyphIndex)).c_str());
        std::ostringstream out;
        // Raw format adds no indentation or line breaks, which could change text content. The
        // other flag only stops a declaration from being added; one present in the source is still
        // written.
        dom.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        written = out.str();
    } else {
        written = source;
    }
    document->Document.Write(written.data(), int64_t(written.size()));
    SVGDocuments.push_back(std::move(document));
}

} // namespace fontengine
