#include "app/fontlist/nodedata.h"

#include "foundation/serialization.h"

namespace app {

TFontInfoRow::TFontInfoRow(foundation::TCustomReader& aReader) {
    auto flag = [&] { return aReader.ReadString() == "Y"; };
    FontId = aReader.ReadInteger();
    CollectionId = aReader.ReadInteger();
    Available = flag();
    Installed = flag();
    Loaded = flag();
    FoundryId = aReader.ReadInteger();
    Foundry = aReader.ReadString();
    Rating = aReader.ReadInteger();
    Grouped = flag();
    TagString = aReader.ReadString();
    Comment = aReader.ReadString();
}

bool TFontInfoSet::DeSerialize(const void* aBuffer, uint32_t aSize) {
    foundation::TBinaryDeSerializer reader(aBuffer, aSize);
    const int32_t columns = reader.ReadInteger();
    const uint32_t rows = reader.ReadCardinal();
    for (int32_t i = 0; i < columns; ++i)
        reader.ReadString();
    // Every row takes at least eleven one-byte values; a count the bytes cannot hold is not
    // reserved for.
    if (uint64_t(rows) * 11 <= uint64_t(reader.Remaining())) reserve(size() + rows);
    for (uint32_t i = 0; i < rows; ++i)
        push_back(std::make_unique<TFontInfoRow>(reader));
    return true;
}

} // namespace app
