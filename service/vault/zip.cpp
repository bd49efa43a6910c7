#include "service/vault/zip.h"

#include "foundation/bytereader.h"
#include "foundation/crc32.h"
#include "foundation/unix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace service {

using foundation::TVarRecs;

namespace {

void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// Header field offsets.
constexpr int kSigAt = 0, kCrcAt = 14, kCompAt = 18, kSizeAt = 22, kNameLenAt = 26, kExtraAt = 28;

void EncodeGUID(const foundation::TGUID& aGUID, uint8_t* p) {
    Put32(p, aGUID.D1);
    Put16(p + 4, aGUID.D2);
    Put16(p + 6, aGUID.D3);
    std::memcpy(p + 8, aGUID.D4, 8);
}
void DecodeGUID(foundation::TByteReader& aBytes, foundation::TGUID& aGUID) {
    aBytes.ReadU32LE(aGUID.D1);
    aBytes.ReadU16LE(aGUID.D2);
    aBytes.ReadU16LE(aGUID.D3);
    aBytes.Read(aGUID.D4, 8);
}

// A closing signature: never 0, which marks an open archive.
int32_t NewCloseSig() {
    return int32_t(1 + foundation::RandomCardinal() % 0x7FFFFFFEu);
}

} // namespace

void TZipMetaHeader::Encode(uint8_t (&aBytes)[kZipMetaSize]) const {
    std::memset(aBytes, 0, sizeof(aBytes));
    Put16(aBytes + 0, Version);
    Put64(aBytes + 2, uint64_t(Created));
    EncodeGUID(GUID, aBytes + 10);
    Put32(aBytes + 26, DataSize);
    aBytes[30] = Status;
    Put32(aBytes + 31, uint32_t(CloseSig));
    Put32(aBytes + 35, FileCount);
    std::memcpy(aBytes + 39, Reserved, sizeof(Reserved));
}

void TZipMetaHeader::Decode(const uint8_t (&aBytes)[kZipMetaSize]) {
    // The array holds every field, so no read falls short.
    foundation::TByteReader bytes(aBytes, sizeof(aBytes));
    uint64_t created = 0;
    uint32_t closeSig = 0;
    bytes.ReadU16LE(Version);
    bytes.ReadU64LE(created);
    DecodeGUID(bytes, GUID);
    bytes.ReadU32LE(DataSize);
    bytes.ReadU8(Status);
    bytes.ReadU32LE(closeSig);
    bytes.ReadU32LE(FileCount);
    bytes.Read(Reserved, sizeof(Reserved));
    Created = int64_t(created);
    CloseSig = int32_t(closeSig);
}

std::string GUIDToString(const foundation::TGUID& aGUID) {
    return foundation::Format("{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}",
                              {aGUID.D1, aGUID.D2, aGUID.D3, aGUID.D4[0], aGUID.D4[1], aGUID.D4[2],
                               aGUID.D4[3], aGUID.D4[4], aGUID.D4[5], aGUID.D4[6], aGUID.D4[7]});
}

void TVaultDataFile::FlushFile() {
    if (!fStream->Flush()) Raise("Failed to flush vault file");
}

void TVaultDataFile::WriteEndMarker(int64_t aOffset) {
    uint8_t marker[4];
    Put32(marker, kZipEndSignature);
    fStream->Seek(aOffset, foundation::soBeginning);
    if (fStream->Write(marker, 4) != 4) Raise("Failed to write End-of-file marker");
}

void TVaultDataFile::WriteMeta(const char* aFailure) {
    uint8_t bytes[kZipMetaSize];
    fMeta.Encode(bytes);
    fStream->Seek(fMetaOffset, foundation::soBeginning);
    if (fStream->Write(bytes, kZipMetaSize) != kZipMetaSize) Raise(aFailure);
}

bool TVaultDataFile::CreateNew(const std::string& aFileName) {
    try {
        fStream = std::make_unique<foundation::TFileStream>(aFileName, foundation::fmCreate);
        fFileName = aFileName;
        fName = std::filesystem::path(aFileName).filename().string();
        WriteEndMarker(0);
        fDataSize = 4;
        fFileCount = 0;
        fMetaOffset = 0;
        fReadOnly = false;
        fMeta = TZipMetaHeader();
        fMeta.Version = 2;
        fMeta.Created = foundation::UnixTimeNow();
        foundation::CreateRandomGUID(fMeta.GUID);
        fParsed = true;
        uint8_t bytes[kZipMetaSize];
        fMeta.Encode(bytes);
        TVaultFileInfo info;
        AddFile(kZipMetaName, bytes, kZipMetaSize, info);
        fMetaOffset = info.FileOffset;
        FlushFile();
        return true;
    } catch (...) {
        fStream.reset();
        fParsed = false;
        throw;
    }
}

bool TVaultDataFile::AddFile(const std::string& aName, const void* aBuffer, uint32_t aBufferSize,
                             TVaultFileInfo& aFileInfo) {
    AddFileUnflushed(aName, aBuffer, aBufferSize, aFileInfo);
    FlushFile();
    return true;
}

bool TVaultDataFile::AddFileUnflushed(const std::string& aName, const void* aBuffer, uint32_t aBufferSize,
                                      TVaultFileInfo& aFileInfo, std::optional<uint32_t> aCRC32) {
    const uint32_t sizeBefore = fDataSize, countBefore = fFileCount;
    TVaultPlacedFile placed;
    PlaceFile(aName, aBuffer, aBufferSize, aFileInfo, placed, aCRC32);
    try {
        WritePlaced(placed);
    } catch (...) {
        fDataSize = sizeBefore;
        fFileCount = countBefore;
        throw;
    }
    return true;
}

void TVaultDataFile::PlaceFile(const std::string& aName, const void* aBuffer, uint32_t aBufferSize,
                               TVaultFileInfo& aFileInfo, TVaultPlacedFile& aPlaced,
                               std::optional<uint32_t> aCRC32) {
    if (!fParsed) Raise("Cannot add files to an unparsed Vault Archive!");
    if (fReadOnly) Raise("Cannot write to a read only Vault file!");
    if (fMetaOffset == 0 && aName != kZipMetaName)
        Raise("Cannot write to a Vault file that does not have meta data assigned!");
    if (aName.size() > 255) Raise("Archive is corrupted (filename too long)");
    aFileInfo = TVaultFileInfo();

    const uint64_t headerOffset = uint64_t(fDataSize) - 4;
    const uint64_t fileOffset = headerOffset + kZipHeaderSize + aName.size();
    const uint64_t newDataSize = fileOffset + aBufferSize + 4;
    // Offsets are 32-bit in the archive and in its index.
    if (newDataSize > 0xFFFFFFFFull) Raise("Cannot write to a Vault file beyond 4 GiB!");

    uint8_t* header = aPlaced.Header;
    std::memset(header, 0, kZipHeaderSize);
    const uint32_t crc = aCRC32 ? *aCRC32 : foundation::TCRC32Hash::HashValue(aBuffer, aBufferSize);
    Put32(header + kSigAt, kZipEntrySignature);
    Put16(header + 4, 1);
    Put16(header + 6, 0x0800);
    Put32(header + kCrcAt, crc);
    Put32(header + kCompAt, aBufferSize);
    Put32(header + kSizeAt, aBufferSize);
    Put16(header + kNameLenAt, uint16_t(aName.size()));
    Put16(header + kExtraAt, 0);
    aPlaced.Name = aName;
    aPlaced.Data = aBuffer;
    aPlaced.Size = aBufferSize;
    aPlaced.HeaderOffset = headerOffset;
    aPlaced.NewDataSize = newDataSize;

    fDataSize = uint32_t(newDataSize);
    ++fFileCount;
    aFileInfo.CRC32 = crc;
    aFileInfo.Size = aBufferSize;
    aFileInfo.HeaderOffset = uint32_t(headerOffset);
    aFileInfo.FileOffset = uint32_t(fileOffset);
}

void TVaultDataFile::WritePlaced(const TVaultPlacedFile& aPlaced) {
    // Writes at given places, never through the stream's position, which readers of the archive use.
    auto writeAt = [this](const void* aData, size_t aSize, uint64_t aOffset) {
        const auto* p = static_cast<const uint8_t*>(aData);
        while (aSize > 0) {
            const ssize_t done = ::pwrite(fStream->Handle(), p, aSize, off_t(aOffset));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) Raise("Failed to write to vault file");
            p += done;
            aSize -= size_t(done);
            aOffset += uint64_t(done);
        }
    };
    // Name, data and the new end marker go in first and the header last, over the old end marker:
    // until the header is in place the archive still ends where it did.
    uint8_t marker[4];
    Put32(marker, kZipEndSignature);
    writeAt(aPlaced.Name.data(), aPlaced.Name.size(), aPlaced.HeaderOffset + kZipHeaderSize);
    writeAt(aPlaced.Data ? aPlaced.Data : "", aPlaced.Size,
            aPlaced.HeaderOffset + kZipHeaderSize + aPlaced.Name.size());
    writeAt(marker, 4, aPlaced.NewDataSize - 4);
    writeAt(aPlaced.Header, kZipHeaderSize, aPlaced.HeaderOffset);
}

void TVaultDataFile::StartWriteBack(const TVaultPlacedFile& aPlaced) {
    // Only starts the disk writes, so that a later flush finds less to wait for; no guarantee.
    ::sync_file_range(fStream->Handle(), off_t(aPlaced.HeaderOffset),
                      off_t(aPlaced.NewDataSize - aPlaced.HeaderOffset), SYNC_FILE_RANGE_WRITE);
}

void TVaultDataFile::RollBack(uint32_t aDataSize, uint32_t aFileCount) {
    if (!fParsed || fReadOnly || aDataSize < 4 || aDataSize > fDataSize) return;
    WriteEndMarker(int64_t(aDataSize) - 4);
    FlushFile();
    fDataSize = aDataSize;
    fFileCount = aFileCount;
}

void TVaultDataFile::FinalizeArchive() {
    if (!fParsed) Raise("Cannot add files to an unparsed Vault Archive!");
    if (fReadOnly) Raise("Cannot write to a read only Vault file!");
    fMeta.Status = zmsClosed;
    fMeta.FileCount = fFileCount;
    fMeta.CloseSig = NewCloseSig();
    fMeta.DataSize = fDataSize;
    WriteMeta("Failed to finalize vault file");
    FlushFile();
    fReadOnly = true;
}

void TVaultDataFile::ReadMetaEntry(uint32_t aEntryOffset, const foundation::TByteReader& aHeader,
                                   bool aIntegrity) {
    auto fail = [&](const std::string& aMessage) {
        if (aIntegrity) throw EVaultDataIntegrity(aMessage);
        Raise(aMessage);
    };
    (void)aEntryOffset;
    uint16_t nameLength = 0;
    uint32_t size = 0;
    if (!aHeader.ReadU16LEAt(kNameLenAt, nameLength) || !aHeader.ReadU32LEAt(kSizeAt, size))
        fail("Archive is corrupted (unexpected end of file");
    if (nameLength >= 256) fail("Archive is corrupted (filename too long)");
    std::string name(nameLength, '\0');
    if (fStream->Read(name.data(), nameLength) != nameLength)
        fail("Archive is corrupted (unexpected end of file");
    if (name != kZipMetaName) fail("Archive is not a valid vault file");
    if (size != kZipMetaSize) fail("Archive is either corrupted or a newer version");
    const int64_t position = fStream->Position();
    uint8_t bytes[kZipMetaSize];
    if (fStream->Read(bytes, kZipMetaSize) != kZipMetaSize)
        fail("Archive is corrupted (unexpected end of file)");
    fMetaOffset = uint32_t(position);
    fMeta.Decode(bytes);
}

bool TVaultDataFile::QuickLoadFromFile(const std::string& aFileName, uint32_t aDataSize, bool aLastFile,
                                       uint32_t aFileCount) {
    fFileName = aFileName;
    fName = std::filesystem::path(aFileName).filename().string();
    fFileCount = aFileCount;
    fDataSize = aDataSize;
    fParsed = false;
    fReadOnly = false;
    fStream = std::make_unique<foundation::TFileStream>(aFileName, foundation::fmOpenReadWrite);

    uint8_t header[kZipHeaderSize];
    fStream->Seek(0, foundation::soBeginning);
    if (fStream->Read(header, kZipHeaderSize) != kZipHeaderSize)
        Raise("Archive is corrupted (unexpected end of file");
    const foundation::TByteReader headerBytes(header, kZipHeaderSize);
    uint32_t signature = 0;
    headerBytes.ReadU32LEAt(kSigAt, signature);
    if (signature != kZipEntrySignature)
        RaiseFmt("Archive \"%s\" is corrupted (unexpected signature \"0x%.8x\") at offset 0x%.8x",
                 {fName, signature, 0u});
    ReadMetaEntry(0, headerBytes, false);

    if (fMeta.Version == 1) {
        fMeta.Version = 2;
        WriteMeta("Failed to finalize vault file");
        FlushFile();
        if (!aLastFile && fMeta.Status != zmsClosed) {
            fParsed = true;
            FinalizeArchive();
        }
    } else if (fMeta.Version != 2) {
        Raise("Archive is in newer (unsupported) format)");
    }
    if (fMeta.Status == zmsClosed) fReadOnly = true;

    // The recorded end must lie after the meta entry and inside the file.
    const int64_t fileSize = fStream->Size();
    if (uint64_t(aDataSize) < uint64_t(fMetaOffset) + kZipMetaSize + 4 || int64_t(aDataSize) > fileSize)
        Raise("Archive is corrupted (unexpected end of file)");
    uint8_t marker[4];
    fStream->Seek(int64_t(aDataSize) - 4, foundation::soBeginning);
    if (fStream->Read(marker, 4) != 4) Raise("Archive is corrupted (unexpected end of file)");
    uint32_t found = 0;
    foundation::TByteReader(marker, 4).ReadU32LEAt(0, found);
    if (found != kZipEndSignature) {
        // An add that wrote its entry but never reached the index (the process ended between the
        // two) leaves a whole entry where the end marker was; the index is the truth.
        if (found == kZipEntrySignature && aLastFile && !fReadOnly) {
            LogWarning("Dropping an entry of \"%s\" that the vault index does not know", {fName});
            WriteEndMarker(int64_t(aDataSize) - 4);
            FlushFile();
        } else {
            Raise("Archive is corrupted (EOD marker not at expected position)");
        }
    }
    fParsed = true;
    return true;
}

bool TVaultDataFile::CheckIntegrity(bool& aAbort, uint32_t& aOffset, uint32_t aLimit, bool& aEOD) {
    if (!fStream) Raise("Cannot add files to an unparsed Vault Archive!");
    const int64_t fileSize = fStream->Size();
    int64_t position = aOffset;
    const bool fromStart = aOffset == 0;
    for (uint32_t step = 0; step < aLimit && !aAbort; ++step) {
        uint8_t header[kZipHeaderSize];
        fStream->Seek(position, foundation::soBeginning);
        const int64_t got = fStream->Read(header, kZipHeaderSize);
        if (got < 4) return false;
        const foundation::TByteReader headerBytes(header, size_t(got));
        uint32_t signature = 0;
        headerBytes.ReadU32LEAt(kSigAt, signature);
        if (signature == kZipEndSignature) {
            aEOD = true;
            break;
        }
        if (signature != kZipEntrySignature)
            throw EVaultDataIntegrity(foundation::SafeFormat(
                "Vault file \"%s\" is corrupted (unexpected signature \"0x%.8x\") at offset 0x%.8x",
                {fName, signature, uint32_t(position)}));
        if (got < kZipHeaderSize) throw EVaultDataIntegrity("Archive is corrupted (unexpected end of file");
        if (fromStart && step == 0) {
            ReadMetaEntry(uint32_t(position), headerBytes, true);
            position = fStream->Position();
            continue;
        }
        uint16_t nameLength = 0, extraLength = 0;
        uint32_t dataSize = 0;
        headerBytes.ReadU16LEAt(kNameLenAt, nameLength);
        headerBytes.ReadU16LEAt(kExtraAt, extraLength);
        headerBytes.ReadU32LEAt(kSizeAt, dataSize);
        if (nameLength >= 256) throw EVaultDataIntegrity("Archive is corrupted (filename too long)");
        const int64_t next = position + kZipHeaderSize + nameLength + extraLength + dataSize;
        if (position + kZipHeaderSize + nameLength > fileSize)
            throw EVaultDataIntegrity("Archive is corrupted (unexpected end of file");
        // The entry's data must lie inside the file, and offsets stay 32-bit.
        if (next > fileSize || next > int64_t(0xFFFFFFFF))
            throw EVaultDataIntegrity("Archive is corrupted (unexpected end of file");
        position = next;
    }
    aOffset = uint32_t(position);
    return true;
}

int64_t TVaultDataFile::GetFileSize() {
    return fStream ? fStream->Size() : 0;
}

} // namespace service
