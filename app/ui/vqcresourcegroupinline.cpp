#include "app/ui/vqcresourcegroupinline.h"

#include "foundation/strings.h"

#include <zlib.h>

namespace app {

namespace {

void PutU16(std::string& aOut, uint32_t aValue) {
    aOut += char(aValue & 0xFF);
    aOut += char((aValue >> 8) & 0xFF);
}

void PutU32(std::string& aOut, uint32_t aValue) {
    for (int i = 0; i < 4; ++i)
        aOut += char((aValue >> (8 * i)) & 0xFF);
}

void PutString(std::string& aOut, const std::string& aText) {
    if (aText.size() > 0xFFFF) throw EResourceException("Resource name too long: " + aText.substr(0, 64));
    PutU16(aOut, uint32_t(aText.size()));
    aOut += aText;
}

// Reads the table of a group block; every read is checked against the block's end.
class TBlockReader {
public:
    explicit TBlockReader(std::string_view aBlock) : fBlock(aBlock) {}
    bool U16(uint32_t& aValue) {
        if (fBlock.size() - fPos < 2) return false;
        aValue = uint8_t(fBlock[fPos]) | uint32_t(uint8_t(fBlock[fPos + 1])) << 8;
        fPos += 2;
        return true;
    }
    bool U32(uint32_t& aValue) {
        if (fBlock.size() - fPos < 4) return false;
        aValue = 0;
        for (int i = 0; i < 4; ++i)
            aValue |= uint32_t(uint8_t(fBlock[fPos + i])) << (8 * i);
        fPos += 4;
        return true;
    }
    bool String(std::string_view& aText) {
        uint32_t length = 0;
        if (!U16(length) || fBlock.size() - fPos < length) return false;
        aText = fBlock.substr(fPos, length);
        fPos += length;
        return true;
    }

private:
    std::string_view fBlock;
    size_t fPos = 0;
};

} // namespace

std::string BuildResourceGroupBlock(const std::vector<TResourceGroupEntry>& aEntries) {
    if (aEntries.size() > 0xFFFF) throw EResourceException("Too many resources in one group");
    std::string table;
    PutU16(table, uint32_t(aEntries.size()));
    size_t tableSize = 2;
    for (const auto& e : aEntries)
        tableSize += 2 + e.Name.size() + 2 + e.Source.size() + 8;
    uint64_t offset = tableSize;
    std::string data;
    for (const auto& e : aEntries) {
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
    aTarget.SetSize(0);
    auto& stream = FvqcResource->MemoryStream;
    std::string_view block(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
    stream.SetPosition(0);
    TBlockReader reader(block);
    uint32_t count = 0;
    if (reader.U16(count)) {
        for (uint32_t i = 0; i < count; ++i) {
            std::string_view name, source;
            uint32_t offset = 0, size = 0;
            if (!reader.String(name) || !reader.String(source) || !reader.U32(offset) || !reader.U32(size))
                break;
            if (!foundation::SameText(name, aName)) continue;
            // An entry that points outside the block has no usable bytes.
            if (offset > block.size() || block.size() - offset < size) break;
            aTarget.WriteBuffer(block.data() + offset, size);
            return;
        }
    }
    throw EResourceException("Resource " + aName + " not found.");
}

void TvqcResourceGroupInline::AcceptContent(std::string_view aContent) {
    auto& stream = FvqcResource->MemoryStream;
    if (aContent.size() < 4) throw EResourceException("Resource group data is truncated");
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= uint32_t(uint8_t(aContent[i])) << (8 * i);
    if (size > kMaxResourceGroupSize) throw EResourceException("Resource group data claims too large a size");
    // Inflate in steps so that a stored size the data does not back costs no memory up front.
    std::string out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EResourceException("Resource group data could not be decompressed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aContent.data() + 4));
    z.avail_in = uInt(aContent.size() - 4);
    int rc = Z_OK;
    char chunk[65536];
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        size_t produced = sizeof(chunk) - z.avail_out;
        if (out.size() + produced > size) {
            rc = Z_DATA_ERROR;
            break;
        }
        out.append(chunk, produced);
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
    if (block.empty()) return data;
    uLongf bound = compressBound(uLong(block.size()));
    std::string packed(bound, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &bound,
                       reinterpret_cast<const Bytef*>(block.data()), uLong(block.size()), Z_BEST_SPEED);
    if (rc != Z_OK) throw EResourceException("Resource group data could not be compressed");
    packed.resize(bound);
    PutU32(data, uint32_t(block.size()));
    return data + packed;
}

} // namespace app
