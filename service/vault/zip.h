// One vault archive: ZIP local file headers one after the other, no central directory, a bare end
// signature after the last entry, and a 4096-byte "__META__" entry first. Archives only grow; a
// closed archive is never written again.
#pragma once

#include "foundation/bytereader.h"
#include "foundation/exceptions.h"
#include "foundation/random.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EVaultDataFileException, Exception);
FOUNDATION_EXCEPTION(EVaultDataIntegrity, Exception);

constexpr uint32_t kZipEntrySignature = 0x04034B50;
constexpr uint32_t kZipEndSignature = 0x06054B50;
constexpr uint32_t kZipHeaderSize = 30;
constexpr uint32_t kZipMetaSize = 4096;
constexpr const char* kZipMetaName = "__META__";

enum TZipMetaStatus : uint8_t { zmsActive = 0, zmsClosed = 1 };

// The meta block as it lies in the file (4096 bytes, packed, little-endian).
struct TZipMetaHeader {
    uint16_t Version = 0;
    int64_t Created = 0;
    foundation::TGUID GUID;
    uint32_t DataSize = 0;
    uint8_t Status = zmsActive;
    int32_t CloseSig = 0;
    uint32_t FileCount = 0;
    uint8_t Reserved[4057] = {};

    void Encode(uint8_t (&aBytes)[kZipMetaSize]) const;
    void Decode(const uint8_t (&aBytes)[kZipMetaSize]);
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string GUIDToString(const foundation::TGUID& aGUID);

struct TVaultFileInfo {
    uint32_t CRC32 = 0;
    uint32_t Size = 0;
    std::string Name; // not filled by TVaultDataFile
    uint32_t HeaderOffset = 0;
    uint32_t FileOffset = 0;
};

// Where an add goes and what it writes: placed at once, written then or later from another thread
// (the bytes must stay alive until they are).
struct TVaultPlacedFile {
    uint8_t Header[kZipHeaderSize] = {};
    std::string Name;
    const void* Data = nullptr;
    uint32_t Size = 0;
    uint64_t HeaderOffset = 0;
    uint64_t NewDataSize = 0;
};

class TVaultDataFile : public foundation::TObjectEx {
public:
    TVaultDataFile() = default;
    FOUNDATION_CLASS(TVaultDataFile, EVaultDataFileException);

    bool CreateNew(const std::string& aFileName);
    bool AddFile(const std::string& aName, const void* aBuffer, uint32_t aBufferSize,
                 TVaultFileInfo& aFileInfo);
    // The same without the flush, for adds that share one (Flush) before anything names them. A
    // checksum the caller already took of the same bytes saves reading them again.
    bool AddFileUnflushed(const std::string& aName, const void* aBuffer, uint32_t aBufferSize,
                          TVaultFileInfo& aFileInfo, std::optional<uint32_t> aCRC32 = std::nullopt);
    // The first half of an add: takes the entry's place (the archive's size and count grow now) and
    // says what to write there.
    void PlaceFile(const std::string& aName, const void* aBuffer, uint32_t aBufferSize,
                   TVaultFileInfo& aFileInfo, TVaultPlacedFile& aPlaced,
                   std::optional<uint32_t> aCRC32 = std::nullopt);
    // The second half: writes a placed entry. Places are written in the order they were taken.
    void WritePlaced(const TVaultPlacedFile& aPlaced);
    // Sets the disk writing of a written entry going without waiting for it.
    void StartWriteBack(const TVaultPlacedFile& aPlaced);
    // Puts everything written so far on the disk.
    void Flush() { FlushFile(); }
    void FinalizeArchive();
    // Opens an existing archive with the data size and entry count its index records. On the last,
    // still open archive an entry written after the recorded size by an add that never reached the
    // index is dropped: the end marker goes back to the recorded place.
    bool QuickLoadFromFile(const std::string& aFileName, uint32_t aDataSize, bool aLastFile,
                           uint32_t aFileCount);
    // Walks at most aLimit entries from aOffset. False, with aOffset and aEOD unchanged, when fewer
    // than 4 bytes are left at an entry boundary.
    bool CheckIntegrity(bool& aAbort, uint32_t& aOffset, uint32_t aLimit, bool& aEOD);
    // Puts the end marker back at aDataSize - 4 after an add whose index rows were rolled back, so
    // that the archive again ends where its index says.
    void RollBack(uint32_t aDataSize, uint32_t aFileCount);
    int64_t GetFileSize();

    foundation::TFileStream* Stream() const { return fStream.get(); }
    uint32_t DataSize() const { return fDataSize; }
    const TZipMetaHeader& MetaData() const { return fMeta; }
    const foundation::TGUID& GUID() const { return fMeta.GUID; }
    uint32_t MetaOffset() const { return fMetaOffset; }
    uint32_t FileCount() const { return fFileCount; }
    bool ReadOnly() const { return fReadOnly; }
    bool Parsed() const { return fParsed; }
    const std::string& Name() const { return fName; }
    const std::string& FileName() const { return fFileName; }

private:
    void WriteEndMarker(int64_t aOffset);
    void WriteMeta(const char* aFailure);
    void FlushFile();
    void ReadMetaEntry(uint32_t aEntryOffset, const foundation::TByteReader& aHeader, bool aIntegrity);

    std::unique_ptr<foundation::TFileStream> fStream;
    uint32_t fDataSize = 0;
    bool fParsed = false;
    TZipMetaHeader fMeta;
    uint32_t fMetaOffset = 0;
    std::string fName;
    std::string fFileName;
    uint32_t fFileCount = 0;
    bool fReadOnly = false;
};

} // namespace service
