#include "service/payloads/fontpreview.h"

namespace service {

void TFontPreview::Serialize(foundation::TBinarySerializer& aWriter) const {
    aWriter.Write(CollectionId);
    aWriter.Write(ByPath);
    if (ByPath) {
        aWriter.WriteString(ResPath);
    } else {
        aWriter.Write(ResSize());
        aWriter.WriteBlock(ResBlob.data(), int64_t(ResBlob.size()));
    }
}

std::string TFontPreview::Serialize() const {
    foundation::TBinarySerializer writer;
    Serialize(writer);
    return writer.AsRawByteString();
}

void TFontPreview::DeSerialize(foundation::TBinaryDeSerializer& aReader) {
    CollectionId = aReader.ReadInteger();
    ByPath = aReader.ReadBoolean();
    ResBlob.clear();
    ResPath.clear();
    if (ByPath) {
        ResPath = aReader.ReadString();
        return;
    }
    const int32_t size = aReader.ReadInteger();
    if (size < 0 || size > aReader.Remaining())
        throw EFontPreviewException("The preview's size exceeds its bytes");
    ResBlob.resize(size_t(size));
    aReader.ReadBlock(ResBlob.data(), size);
}

void TFontPreview::DeSerialize(const void* aData, uint32_t aSize) {
    foundation::TBinaryDeSerializer reader(aData, aSize);
    DeSerialize(reader);
}

std::string TFontPreviewList::Serialize() const {
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(size()));
    for (const auto& preview : *this)
        preview->Serialize(writer);
    return writer.AsRawByteString();
}

void TFontPreviewList::DeSerialize(const void* aData, uint32_t aSize) {
    // The reader works on its own copy of the bytes.
    foundation::TBinaryDeSerializer reader(std::string(static_cast<const char*>(aData), aSize));
    const int32_t count = reader.ReadInteger();
    for (int32_t i = 0; i < count; ++i) {
        auto preview = std::make_unique<TFontPreview>();
        preview->DeSerialize(reader);
        push_back(std::move(preview));
    }
}

} // namespace service
