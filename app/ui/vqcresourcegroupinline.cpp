/*
 * Builds, searches and stores a block of several files: a table of names, sources, offsets and
 * sizes, then the files' bytes. BuildResourceGroupBlock makes the block, WriteData compresses it
 * behind the banner, AcceptContent restores it into the resource's memory stream, and
 * SaveResourceToStream copies one entry out. Numbers are little-endian, and offsets count from the
 * start of the uncompressed block, so the writing and reading code must change together.
 */
#include "app/ui/vqcresourcegroupinline.h"

#include "foundation/bytereader.h"
#include "foundation/strings.h"

#include <zlib.h>

namespace app {

namespace {

// Low byte first: 0x1234 is written as 34 12.
void PutU16(std::string& aOut, uint32_t aValue) {
    aOut += char(aValue & 0xFF);
    aOut += char((aValue >> 8) & 0xFF);
}

void PutU32(std::string& aOut, uint32_t aValue) {
    for (int i = 0; i < 4; ++i)
        aOut += char((aValue >> (8 * i)) & 0xFF);
}

void PutString(std::string& aOut, const std::string& aText) {
    // The length field has 16 bits; a longer text would be stored with a cut length and shift
    // every field after it.
    if (aText.size() > 0xFFFF) throw EResourceException("Resource name too long: " + aText.substr(0, 64));
    PutU16(aOut, uint32_t(aText.size()));
    aOut += aText;
}

// A name or a source in a group block's table: its 16-bit length, then its bytes.
bool ReadString(foundation::TByteReader& aReader, std::string_view& aText) {
    uint16_t length = 0;
    if (!aReader.ReadU16LE(length) || !aReader.CanRead(length)) return false;
    aText = std::string_view(reinterpret_cast<const char*>(aReader.Current()), length);
    return aReader.Skip(length);
}

} // namespace

std::string BuildResourceGroupBlock(const std::vector<TResourceGroupEntry>& aEntries) {
    if (aEntries.size() > 0xFFFF) throw EResourceException("Too many resources in one group");
    std::string table;
    PutU16(table, uint32_t(aEntries.size()));
    // Offsets include the table, so its full size is needed before the first entry is written. One
    // entry with a 5-byte name and a 1-byte source takes 2 + 2+5 + 2+1 + 8 = 20 bytes, and its
    // data starts at offset 20.
    size_t tableSize = 2;
    for (const auto& e : aEntries)
        tableSize += 2 + e.Name.size() + 2 + e.Source.size() + 8;
    uint64_t offset = tableSize;
    std::string data;
    for (const auto& e : aEntries) {
        // Checked in 64 bits before the values are narrowed, so offset and size fit their 32-bit
        // fields.
        if (offset + e.Bytes.size() > kMaxResourceGroupSize)
            throw EResourceException("Resource group too large");
        PutString(table, e.Name);
        PutString(table, e.Source);
        PutU32(table, uint32_t(offset));
        PutU32(table, uint32_t(e.Bytes.size()));
        offset += e.Bytes.size();
        data += e.Bytes;
    }
    return table + data;
}

void TvqcResourceGroupInline::SaveResourceToStream(const std::string& aName, foundation::TStream& aTarget) {
    // Emptied before the search, so the target holds no old bytes when the resource is not found.
    aTarget.SetSize(0);
    auto& stream = FvqcResource->MemoryStream;
    std::string_view block(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
    stream.SetPosition(0);
    // Every read of the table is checked against the block's end.
    foundation::TByteReader reader(block);
    uint16_t count = 0;
    if (reader.ReadU16LE(count)) {
        for (uint32_t i = 0; i < count; ++i) {
            std::string_view name, source;
            uint32_t offset = 0, size = 0;
            // The fields are read in the order they were written. A table that ends early leaves
            // the loop and is reported as not found.
            if (!ReadString(reader, name) || !ReadString(reader, source) || !reader.ReadU32LE(offset) ||
                !reader.ReadU32LE(size))
                break;
            if (!foundation::SameText(name, aName)) continue;
            // An entry that points outside the block has no usable bytes.
            if (offset > block.size() || block.size() - offset < size) break;
            // The range check subtracts because offset + size could wrap in 32 bits. In a 100-byte
            // block, offset 90 with size 20 fails, as only 10 bytes remain. With duplicate names
            // the first entry wins.
            aTarget.WriteBuffer(block.data() + offset, size);
            return;
        }
    }
    throw EResourceException("Resource " + aName + " not found.");
}

// Expects the four-byte uncompressed size and then the zlib stream. The content is replaced only
// after everything was verified, so an exception leaves the old block in place.
void TvqcResourceGroupInline::AcceptContent(std::string_view aContent) {
    auto& stream = FvqcResource->MemoryStream;
    uint32_t size = 0;
    if (!foundation::TByteReader(aContent).ReadU32LEAt(0, size))
        throw EResourceException("Resource group data is truncated");
    if (size > kMaxResourceGroupSize) throw EResourceException("Resource group data claims too large a size");
    // Inflate in steps so that a stored size the data does not back costs no memory up front.
    std::string out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EResourceException("Resource group data could not be decompressed");
    // Skips the size field; the read above has proved that these four bytes exist, so the
    // subtraction below cannot wrap.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aContent.data() + 4));
    z.avail_in = uInt(aContent.size() - 4);
    int rc = Z_OK;
    char chunk[65536];
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        size_t produced = sizeof(chunk) - z.avail_out;
        // Tested before appending, so the output never exceeds the announced size: 60 bytes plus
        // 50 against a size of 100 stops here. It breaks instead of throwing so that inflateEnd
        // still runs.
        if (out.size() + produced > size) {
            rc = Z_DATA_ERROR;
            break;
        }
        out.append(chunk, produced);
        // No output and no input left means that the stream was cut short; the error code ends the
        // loop.
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) rc = Z_BUF_ERROR;
    }
    inflateEnd(&z);
    // The block must inflate to exactly the stored size.
    if (rc != Z_STREAM_END || out.size() != size)
        throw EResourceException("Resource group data could not be decompressed");
    stream.Clear();
    stream.WriteBuffer(out.data(), int64_t(out.size()));
    stream.SetPosition(0);
}

std::string TvqcResourceGroupInline::WriteData() {
    std::string data = BannerData();
    std::string block = FvqcResource->MemoryStream.AsBytes();
    // An empty block is stored as the banner alone, which ReadData accepts without calling
    // AcceptContent.
    if (block.empty()) return data;
    uLongf bound = compressBound(uLong(block.size()));
    // compressBound gives the worst-case size; compress2 replaces bound with the real length, to
    // which the buffer is then cut.
    std::string packed(bound, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &bound,
                       reinterpret_cast<const Bytef*>(block.data()), uLong(block.size()), Z_BEST_SPEED);
    if (rc != Z_OK) throw EResourceException("Resource group data could not be compressed");
    packed.resize(bound);
    PutU32(data, uint32_t(block.size()));
    return data + packed;
}

} // namespace app
