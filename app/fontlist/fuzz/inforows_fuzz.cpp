// Info rows arrive from the pipe: any bytes must give rows or an error, and the set, which reads
// the bytes in place into packed rows, must read the same rows and fail the same way as the
// serialiser's reader: its packed values, and the row objects made from them, value for value; read
// in stretches side by side too.
#include "app/fontlist/nodedata.h"

#include "foundation/serialization.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Describe(const app::TFontInfoRow& aRow) {
    return std::to_string(aRow.FontId) + "/" + std::to_string(aRow.CollectionId) + "/" +
           char('0' + aRow.Available) + char('0' + aRow.Installed) + char('0' + aRow.Loaded) + "/" +
           std::to_string(aRow.FoundryId) + "/" + aRow.Foundry + "/" + std::to_string(aRow.Rating) + "/" +
           char('0' + aRow.Grouped) + "/" + aRow.TagString + "/" + aRow.Comment;
}

// The same from the packed values, without making the row.
std::string Describe(const app::TFontInfoSet& aSet, size_t aRow) {
    return std::to_string(aSet.FontId(aRow)) + "/" + std::to_string(aSet.CollectionId(aRow)) + "/" +
           char('0' + aSet.Available(aRow)) + char('0' + aSet.Installed(aRow)) +
           char('0' + aSet.Loaded(aRow)) + "/" + std::to_string(aSet.FoundryId(aRow)) + "/" +
           std::string(aSet.Foundry(aRow)) + "/" + std::to_string(aSet.Rating(aRow)) + "/" +
           char('0' + aSet.Grouped(aRow)) + "/" + std::string(aSet.TagString(aRow)) + "/" +
           std::string(aSet.Comment(aRow));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    std::vector<std::string> fast, slow;
    std::string fastError, slowError;
    try {
        app::TFontInfoSet set;
        try {
            set.DeSerialize(aData, uint32_t(aSize));
        } catch (const foundation::Exception& e) {
            fastError = e.what();
        }
        for (size_t r = 0; r < set.size(); ++r)
            fast.push_back(Describe(set, r));
        // Each row's object holds what its packed values hold, and the packed reads then go to it.
        for (size_t r = 0; r < set.size(); ++r)
            if (Describe(set.Items(r)) != fast[r] || Describe(set, r) != fast[r]) std::abort();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    try {
        foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
        const int32_t columns = reader.ReadInteger();
        const uint32_t rows = reader.ReadCardinal();
        for (int32_t i = 0; i < columns; ++i)
            reader.ReadWideString();
        for (uint32_t i = 0; i < rows; ++i)
            slow.push_back(Describe(app::TFontInfoRow(reader)));
    } catch (const foundation::Exception& e) {
        slowError = e.what();
    }
    if (fast != slow || fastError != slowError) std::abort();
    // Read in stretches side by side, as a large grid is: the same rows and the same error.
    try {
        app::TFontInfoSet set;
        std::string error;
        try {
            set.DeSerializeInStretches(aData, uint32_t(aSize), 3);
        } catch (const foundation::Exception& e) {
            error = e.what();
        }
        if (error != slowError || set.size() != slow.size()) std::abort();
        for (size_t r = 0; r < set.size(); ++r)
            if (Describe(set, r) != slow[r]) std::abort();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
