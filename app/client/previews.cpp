/*
 * Keeps an ordered list of titled sample texts, the index of the chosen one, and separate copies
 * of the current title and text. Those copies can differ from every line, so they are stored and
 * copied in their own right and survive an index of -1. Both stored forms hold the same bytes and
 * are read by Read, which starts from an empty list and falls back to the defaults when there is
 * no data or reading fails.
 */
#include "app/client/previews.h"

#include "foundation/exceptionhandler.h"
#include "foundation/listsupport.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"

namespace app {

namespace {
constexpr int32_t kFormVersion = 2;
constexpr size_t kMaxText = 2048;
} // namespace

void TPreviewObject::SetText(const std::string& aValue) {
    // The limit counts UTF-16 units, not the bytes of the string: 2048 units pass uncut, 2049 are
    // cut to 2048.
    fText = foundation::Utf16Length(aValue) > kMaxText ? foundation::Utf16Left(aValue, kMaxText) : aValue;
}

void TPreviewObject::Assign(const TPreviewObject& aSource) {
    fTitle = aSource.fTitle;
    SetText(aSource.fText);
}

void TPreviewList::Clear() {
    fItems.clear();
    // Only the choice is reset; the current title and text keep their values.
    FItemIndex = -1;
}

void TPreviewList::RestoreDefaults() {
    Clear();
    static const std::pair<const char*, const char*> defaults[] = {
        {"Font name", "{Font_Name}"},
        {"Characters in font", "{Font_Chars} characters in {Font_Name}"},
        {"Digits", "0123456789"},
        {"Alphabet (uppercase)", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"Alphabet (lowercase)", "abcdefghijklmnopqrstuvwxyz"},
        {"Alphabet up and low", "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz"},
    };
    for (const auto& [title, text] : defaults)
        Add(std::make_unique<TPreviewObject>(title, text));
    // Must follow the Add calls, because the index is checked against Count. It makes "Font name"
    // and "{Font_Name}" current.
    SetItemIndex(0);
}

void TPreviewList::SetItemIndex(int32_t aValue) {
    if (aValue < -1 || aValue >= Count()) {
        FItemIndex = -1;
        return;
    }
    FItemIndex = aValue;
    if (aValue >= 0) {
        FCurrentTitle = fItems[size_t(aValue)]->Title();
        FCurrentText = fItems[size_t(aValue)]->Text();
    }
}

// The list keeps ownership. The reference outlives Add and MoveEx, which move only the pointers,
// but not the removal of its line.
TPreviewObject& TPreviewList::GetPreviewObject(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) foundation::RaiseListIndexError(aIndex);
    return *fItems[size_t(aIndex)];
}

void TPreviewList::MoveEx(int aCurIndex, int aNewIndex) {
    if (aCurIndex < 0 || aCurIndex >= Count()) foundation::RaiseListIndexError(aCurIndex);
    if (aNewIndex < 0 || aNewIndex >= Count()) foundation::RaiseListIndexError(aNewIndex);
    auto item = std::move(fItems[size_t(aCurIndex)]);
    fItems.erase(fItems.begin() + aCurIndex);
    // aNewIndex is the final position, counted after the removal. Moving 1 to 3 in A B C D first
    // leaves A C D, then gives A C D B; index 3 is then the end of the shortened list, which
    // insert accepts.
    fItems.insert(fItems.begin() + aNewIndex, std::move(item));
    if (FItemIndex == aCurIndex) SetItemIndex(aNewIndex);
}

void TPreviewList::Assign(const TPreviewList& aSource) {
    // The source must be another list, since this empties the target before anything is copied.
    Clear();
    for (const auto& item : aSource.fItems) {
        auto copy = std::make_unique<TPreviewObject>();
        copy->Assign(*item);
        Add(std::move(copy));
    }
    // Set directly: SetItemIndex would take title and text from the line instead of the source's
    // current ones.
    FItemIndex = aSource.FItemIndex;
    FCurrentTitle = aSource.FCurrentTitle;
    FCurrentText = aSource.FCurrentText;
}

std::string TPreviewList::Serialize() const {
    foundation::TBinarySerializer writer;
    writer.Write(kFormVersion);
    // Read skips this number, but it has to be written to keep the fields after it in place.
    writer.Write(int32_t(0));
    writer.Write(int32_t(Count()));
    for (const auto& item : fItems) {
        writer.WriteString(item->Title());
        writer.WriteString(item->Text());
    }
    writer.Write(FItemIndex);
    // The current text comes before the current title, the reverse of the order within a line;
    // Read relies on it.
    writer.WriteString(FCurrentText);
    writer.WriteString(FCurrentTitle);
    return writer.AsRawByteString();
}

std::vector<uint8_t> TPreviewList::Serialize2() const {
    const std::string bytes = Serialize();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void TPreviewList::DeSerialize(const std::string& aData) {
    Read(aData.data(), aData.size());
}

void TPreviewList::DeSerialize2(const std::vector<uint8_t>& aData) {
    Read(aData.data(), aData.size());
}

void TPreviewList::Read(const void* aData, size_t aSize) {
    Clear();
    if (aSize == 0) {
        RestoreDefaults();
        return;
    }
    try {
        foundation::TBinaryDeSerializer reader(aData, int64_t(aSize));
        if (reader.ReadInteger() != kFormVersion) return;
        reader.ReadInteger();
        const int32_t count = reader.ReadInteger();
        for (int32_t i = 0; i < count; ++i) {
            // Read in a statement of its own, because the order in which call arguments are
            // evaluated is not fixed and the title is stored first.
            std::string title = reader.ReadString();
            Add(std::make_unique<TPreviewObject>(std::move(title), reader.ReadString()));
        }
        FItemIndex = reader.ReadInteger();
        FCurrentText = reader.ReadString();
        FCurrentTitle = reader.ReadString();
        // With 3 lines a stored index of 3 becomes -1, while the current title and text just read
        // are kept.
        if (FItemIndex >= Count()) SetItemIndex(-1);
    } catch (const std::exception&) {
        foundation::TExceptionHandler::StoreException("TPreviewList.DeSerialize");
        // Also discards the lines added before the failure.
        RestoreDefaults();
    }
}

} // namespace app
