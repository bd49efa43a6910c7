/*
 * Carries a list of font operations over the wire, a count followed by each item's fields in fixed
 * order. The reader also takes a stream part for items flagged fifSaveResource, with each block
 * checked against its announced size by ReadExactBlock. Exceptions from reading end in
 * DeSerialize, which turns them into false.
 */
#include "service/payloads/remotefontop.h"

#include "foundation/serialization.h"

namespace service {

std::string TRemoteFontOpList::Serialize() const {
    foundation::TBinarySerializer out;
    out.Write(int32_t(size()));
    for (const auto& item : *this) {
        out.Write(item->fFontOpId);
        out.Write(item->fStatus);
        out.Write(int32_t(item->fOpFlags));
        out.WriteString(item->fOldPath);
        out.WriteString(item->fNewPath);
    }
    return out.AsRawByteString();
}

namespace {

// A block whose stored length must be exactly aSize and fit into what is left.
std::string ReadExactBlock(foundation::TBinaryDeSerializer& aIn, int32_t aSize) {
    // A block value is its letter, a 32-bit length, the bytes and the separator.
    if (aSize < 0 || int64_t(aSize) + 6 > aIn.Remaining())
        throw foundation::Exception("Block size out of range");
    // The size has been checked against the remaining bytes by now, so a false size in the input
    // cannot cause a huge allocation; a block of 10 bytes needs 16 left.
    std::string block(size_t(aSize), '\0');
    int64_t before = aIn.Position();
    aIn.ReadBlock(block.data(), aSize);
    // The block stores a length of its own; if it differs from aSize, the reader has moved by
    // another distance than the block should take.
    if (aIn.Position() - before != int64_t(aSize) + 6) throw foundation::Exception("Block size mismatch");
    return block;
}

} // namespace

bool TRemoteFontOpList::DeSerialize(const void* aBuffer, size_t aSize) {
    try {
        foundation::TBinaryDeSerializer in(aBuffer, int64_t(aSize));
        int32_t count = in.ReadInteger();
        for (int32_t i = 0; i < count; ++i) {
            auto item = std::make_unique<TRemoteFontOpItem>();
            item->fFontOpId = in.ReadInteger();
            item->fStatus = in.ReadInteger();
            // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
            item->fOpFlags = TFontOperationFlags(in.ReadInteger() & 0xFFFF);
            item->fOldPath = in.ReadString();
            item->fNewPath = in.ReadString();
            if (item->fOpFlags & fifSaveResource) {
                int32_t streams = in.ReadInteger();
                item->fPath1 = in.ReadString();
                item->fSize1 = in.ReadInteger();
                item->fBlob1 = ReadExactBlock(in, item->fSize1);
                if (streams == 2) {
                    item->fPath2 = in.ReadString();
                    item->fSize2 = in.ReadInteger();
                    item->fBlob2 = ReadExactBlock(in, item->fSize2);
                }
            }
            // An item joins the list only once it is fully read; one cut short is destroyed with
            // its unique_ptr. Items already in the list stay in front, as nothing clears it.
            push_back(std::move(item));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace service
