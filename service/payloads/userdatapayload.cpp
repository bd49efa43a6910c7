/*
 * Turns the user-data payloads into serializer tokens and back. Fields carry no names, so each
 * DeSerialize must read them in the order its Serialize wrote them. Id lists go through one shared
 * pair of helpers that puts a count before the ids. Readers with several fields fill a local
 * object first and touch their members only once everything has been read, so a read error leaves
 * the target as it was.
 */
#include "service/payloads/userdatapayload.h"

#include "foundation/serialization.h"

#include <string>

namespace service {

namespace {

// The fewest bytes one written id can take: a type letter, one byte of data and the separator.
constexpr int64_t kMinIdBytes = 3;

void WriteIds(foundation::TBinarySerializer& aWriter, const foundation::TCardinalList& aIds) {
    aWriter.Write(int32_t(aIds.size()));
    for (uint32_t id : aIds)
        aWriter.Write(id);
}

// Appends the ids read to aIds, which stays unchanged when a read raises.
void ReadIds(foundation::TBinaryDeSerializer& aReader, foundation::TCardinalList& aIds) {
    const uint32_t count = aReader.ReadCardinal();
    // Bounds the count before reserve allocates for it: with 100 bytes left at most 33 ids pass,
    // and 34 is refused. The bound is a minimum per id, so a count that passes can still run out
    // of data in the loop.
    if (count > aReader.Remaining() / kMinIdBytes)
        throw foundation::EReadException("Id count " + std::to_string(count) + " exceeds the data");
    foundation::TCardinalList ids;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(aReader.ReadCardinal());
    aIds.insert(aIds.end(), ids.begin(), ids.end());
}

} // namespace

std::string TFontTagData::Serialize() const {
    foundation::TBinarySerializer writer;
    WriteIds(writer, FontIds);
    writer.WriteString(Tags);
    return writer.AsRawByteString();
}

void TFontTagData::DeSerialize(const void* aBuffer, size_t aSize) {
    foundation::TBinaryDeSerializer reader(aBuffer, int64_t(aSize));
    TFontTagData read;
    ReadIds(reader, read.FontIds);
    read.Tags = reader.ReadString();
    // Ids are added while the tags are replaced: an object holding {1} that reads {2, 3} ends with
    // {1, 2, 3} and the new tags.
    FontIds.insert(FontIds.end(), read.FontIds.begin(), read.FontIds.end());
    Tags = std::move(read.Tags);
}

std::string TFontTagDataById::Serialize() const {
    foundation::TBinarySerializer writer;
    WriteIds(writer, FontIds);
    WriteIds(writer, TagIds);
    return writer.AsRawByteString();
}

void TFontTagDataById::DeSerialize(const void* aBuffer, size_t aSize) {
    foundation::TBinaryDeSerializer reader(aBuffer, int64_t(aSize));
    TFontTagDataById read;
    ReadIds(reader, read.FontIds);
    // The second list is read before either member changes, so an error in the tag ids does not
    // leave the font ids extended.
    ReadIds(reader, read.TagIds);
    FontIds.insert(FontIds.end(), read.FontIds.begin(), read.FontIds.end());
    TagIds.insert(TagIds.end(), read.TagIds.begin(), read.TagIds.end());
}

std::string TFontExportData::Serialize() const {
    foundation::TBinarySerializer writer;
    writer.WriteString(Filename);
    return writer.AsRawByteString();
}

void TFontExportData::DeSerialize(const void* aBuffer, size_t aSize) {
    foundation::TBinaryDeSerializer reader(aBuffer, int64_t(aSize));
    // With a single field no local object is needed: ReadString raises before the assignment takes
    // place.
    Filename = reader.ReadString();
}

std::string TFontNoteData::Serialize() const {
    foundation::TBinarySerializer writer;
    WriteIds(writer, FontIds);
    writer.WriteString(Note);
    return writer.AsRawByteString();
}

void TFontNoteData::DeSerialize(const void* aBuffer, size_t aSize) {
    foundation::TBinaryDeSerializer reader(aBuffer, int64_t(aSize));
    TFontNoteData read;
    ReadIds(reader, read.FontIds);
    read.Note = reader.ReadString();
    FontIds.insert(FontIds.end(), read.FontIds.begin(), read.FontIds.end());
    Note = std::move(read.Note);
}

} // namespace service
