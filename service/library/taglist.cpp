/*
 * Keeps the entries sorted by their upper-case key, so the lookup and the duplicate test share one
 * binary search. Typed text goes through Add, which cleans it, while ids go straight to Insert
 * with generated names.
 */
#include "service/library/taglist.h"

#include "foundation/strings.h"

#include <cstddef>

namespace service {

namespace {

std::string TrimControl(std::string_view aText) {
    size_t begin = 0, end = aText.size();
    // Without the unsigned cast, bytes from 128 up could be negative chars and be trimmed off as
    // if they were control codes.
    while (begin < end && uint8_t(aText[begin]) <= 32)
        ++begin;
    while (end > begin && uint8_t(aText[end - 1]) <= 32)
        --end;
    return std::string(aText.substr(begin, end - begin));
}

} // namespace

size_t TTagStringList::LowerBound(const std::string& aKey) const {
    size_t low = 0, high = fItems.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (fItems[mid].Key < aKey)
            low = mid + 1;
        else
            high = mid;
    }
    // Equals the size when every key is below aKey, so callers check it before they read the
    // entry.
    return low;
}

int TTagStringList::Insert(std::string aText, uint32_t aObject) {
    std::string key = foundation::AnsiUpperCase(aText);
    const size_t at = LowerBound(key);
    // The first spelling and its object stay: "bold" after "Bold" only returns the index of
    // "Bold".
    if (at < fItems.size() && fItems[at].Key == key) return int(at);
    fItems.insert(fItems.begin() + std::ptrdiff_t(at), TEntry{std::move(aText), std::move(key), aObject});
    return int(at);
}

int TTagStringList::Add(const std::string& aText) {
    // The cut comes before the trim, so a name behind 128 blanks is dropped as blank.
    std::string name = TrimControl(foundation::Utf16Left(aText, kMaxTagNameLength));
    if (name.empty()) return -1;
    return Insert(std::move(name), 0);
}

void TTagStringList::SetTagString(const std::string& aValue) {
    fItems.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = aValue.find(',', start);
        // "b, A,,a" leaves "A" and "b": the empty piece is refused and "a" equals "A".
        Add(aValue.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

std::string TTagStringList::GetTagString() const {
    std::string text;
    for (size_t i = 0; i < fItems.size(); ++i) {
        if (i) text += ", ";
        text += fItems[i].Text;
    }
    return text;
}

void TTagStringList::FromTagIds(const std::vector<uint32_t>& aList) {
    fItems.clear();
    // The order is that of text: with 11 ids "Tag10" stands before "Tag2", so Objects(2) is
    // aList[10].
    for (size_t i = 0; i < aList.size(); ++i)
        Insert("Tag" + std::to_string(i), aList[i]);
}

int TTagStringList::IndexOf(const std::string& aText) const {
    const std::string key = foundation::AnsiUpperCase(aText);
    const size_t at = LowerBound(key);
    return at < fItems.size() && fItems[at].Key == key ? int(at) : -1;
}

} // namespace service
