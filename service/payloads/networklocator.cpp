/*
 * Checks, reads and writes packets of tagged file and folder records. The writer puts out two
 * leading numbers, each record behind its tag, an optional finish tag and the end tag. The reader
 * loops over tags until the end tag and must take a record's fields in the order the writer puts
 * them. A record is handed over only after its path has passed IsNetworkLocation and its resource
 * names have passed ValidFileName.
 */
#include "service/payloads/networklocator.h"

#include "foundation/serialization.h"

namespace service {

namespace {

constexpr uint32_t Tag(const char (&t)[5]) {
    // Packs the first letter into the lowest byte, so "FILE" becomes 0x454C4946. The parameter
    // takes four letters and the closing zero; a literal of another length does not compile.
    return uint32_t(uint8_t(t[0])) | (uint32_t(uint8_t(t[1])) << 8) | (uint32_t(uint8_t(t[2])) << 16) |
           (uint32_t(uint8_t(t[3])) << 24);
}
constexpr uint32_t kTagFile = Tag("FILE");
constexpr uint32_t kTagFolder = Tag("FLDR");
constexpr uint32_t kTagFinish = Tag("FINS");
constexpr uint32_t kTagEnd = Tag("SEOD");

bool ValidFileName(const std::string& aName) {
    // A name must be a single path component: a slash would lead into another folder, "." and ".."
    // name folders themselves, and a zero byte would end the name early wherever it is used as a C
    // string.
    return !aName.empty() && aName != "." && aName != ".." && aName.find('/') == std::string::npos &&
           aName.find('\0') == std::string::npos;
}

} // namespace

bool IsNetworkLocation(const std::string& aPath) {
    // The shortest path that can pass has five characters, as in "//h/s".
    if (aPath.size() < 5 || aPath.compare(0, 2, "//") != 0) return false;
    std::vector<std::string> parts;
    size_t start = 2;
    // The test is <= so that a trailing slash yields a last, empty part: "//h/s/" gives "h", "s"
    // and "", while "//h/s" gives two parts and leaves through the break.
    while (start <= aPath.size()) {
        const size_t end = aPath.find('/', start);
        parts.push_back(aPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // host and share are required; later components may be empty only as the trailing delimiter.
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "." || parts[i] == "..") return false;
        // "//h/s//x" fails here, because its third part is empty and is not the last.
        if (parts[i].empty() && i + 1 != parts.size()) return false;
        if (parts[i].find('\0') != std::string::npos) return false;
    }
    return true;
}

void ReadNetworkLocatorPacket(const std::string& aBytes, std::vector<TNetworkLocatorRecord>& aRecords,
                              bool& aFinished) {
    using TRecord = TNetworkLocatorRecord;
    foundation::TBinaryDeSerializer reader{std::string_view(aBytes)};
    auto fail = [](const std::string& aMessage) { throw ENetworkLocatorPacketException(aMessage); };
    reader.ReadCardinal(); // the cycle id; the counter after it is passed over as an unknown tag
    aFinished = false;
    auto readFiles = [&reader, &fail](TRecord& aRecord) {
        const int32_t files = reader.ReadInteger();
        for (int32_t f = 0; f < files; ++f) {
            const int32_t resources = reader.ReadInteger();
            if (resources < 1 || resources > 2)
                fail("A network packet holds a file without one or two resources");
            std::vector<TRecord::TResource> list;
            for (int32_t r = 0; r < resources; ++r) {
                TRecord::TResource res;
                res.Name = reader.ReadString();
                res.Created = reader.ReadUInt64();
                res.Modified = reader.ReadUInt64();
                res.Size = reader.ReadUInt64();
                res.Touched = reader.ReadCardinal();
                if (!ValidFileName(res.Name)) fail("A network packet names an invalid file");
                list.push_back(std::move(res));
            }
            aRecord.Files.push_back(std::move(list));
        }
    };
    for (;;) {
        // A value that matches no tag is passed over alone and the next value is taken as a tag. A
        // packet that stops before the end tag raises here.
        const uint32_t tag = reader.ReadCardinal();
        if (tag == kTagEnd) break;
        if (tag == kTagFinish) {
            aFinished = true;
        } else if (tag == kTagFile || tag == kTagFolder) {
            TRecord record;
            record.IsFile = tag == kTagFile;
            if (!record.IsFile) record.Flags = reader.ReadByte();
            record.LibId = reader.ReadCardinal();
            record.Path = reader.ReadString();
            record.Touched = reader.ReadCardinal();
            // The record is read to its end before its path is checked. An empty path fails
            // IsNetworkLocation, so back() is reached only when there is a last character.
            readFiles(record);
            // Only network locations are taken from a client, so that no finding can name a local file.
            if (!IsNetworkLocation(record.Path) || (!record.IsFile && record.Path.back() != '/'))
                fail("A network packet names a path that is not a network location: " + record.Path);
            // Records are appended one by one, so after an exception aRecords still holds those
            // that came before the faulty one.
            aRecords.push_back(std::move(record));
        }
    }
}

std::string WriteNetworkLocatorPacket(uint32_t aCycleId, uint32_t aPacketCounter,
                                      const std::vector<TNetworkLocatorRecord>& aRecords, bool aFinished) {
    foundation::TBinarySerializer writer;
    writer.Write(aCycleId);
    writer.Write(aPacketCounter);
    for (const TNetworkLocatorRecord& record : aRecords) {
        writer.Write(record.IsFile ? kTagFile : kTagFolder);
        if (!record.IsFile) writer.Write(record.Flags);
        writer.Write(record.LibId);
        writer.WriteString(record.Path);
        writer.Write(record.Touched);
        writer.Write(int32_t(record.Files.size()));
        for (const auto& resources : record.Files) {
            writer.Write(int32_t(resources.size()));
            for (const auto& res : resources) {
                writer.WriteString(res.Name);
                writer.Write(res.Created);
                writer.Write(res.Modified);
                writer.Write(res.Size);
                writer.Write(res.Touched);
            }
        }
    }
    if (aFinished) writer.Write(kTagFinish);
    writer.Write(kTagEnd);
    return writer.AsRawByteString();
}

} // namespace service
