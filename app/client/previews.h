// The preview lines: the named sample texts from which the user picks the line that the font
// list draws in every font, the current choice, the built-in defaults and their stored form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace app {

class TPreviewObject {
public:
    TPreviewObject() = default;
    TPreviewObject(std::string aTitle, const std::string& aText) : fTitle(std::move(aTitle)) { SetText(aText); }
    const std::string& Title() const { return fTitle; }
    void SetTitle(const std::string& aValue) { fTitle = aValue; }
    const std::string& Text() const { return fText; }
    // Keeps the first 2048 characters.
    void SetText(const std::string& aValue);
    void Assign(const TPreviewObject& aSource);

private:
    std::string fTitle, fText;
};

class TPreviewList {
public:
    int Count() const { return int(fItems.size()); }
    void Clear();
    void Add(std::unique_ptr<TPreviewObject> aItem) { fItems.push_back(std::move(aItem)); }
    void Delete(int aIndex) { fItems.erase(fItems.begin() + aIndex); }
    void RestoreDefaults();

    int32_t ItemIndex() const { return FItemIndex; }
    // Below -1 or past the end gives -1; a line's index also makes it the current title and text.
    void SetItemIndex(int32_t aValue);
    const std::string& CurrentTitle() const { return FCurrentTitle; }
    void SetCurrentTitle(const std::string& aValue) { FCurrentTitle = aValue; }
    const std::string& CurrentText() const { return FCurrentText; }
    void SetCurrentText(const std::string& aValue) { FCurrentText = aValue; }

    TPreviewObject& GetPreviewObject(int aIndex) const;
    TPreviewObject& operator[](int aIndex) const { return GetPreviewObject(aIndex); }
    // Moves a line; the chosen line's index follows it.
    void MoveEx(int aCurIndex, int aNewIndex);
    void Assign(const TPreviewList& aSource);

    std::string Serialize() const;
    std::vector<uint8_t> Serialize2() const;
    // Empty data gives the defaults; a form other than version 2 an empty list; damaged data is
    // recorded for the next error report and gives the defaults.
    void DeSerialize(const std::string& aData);
    void DeSerialize2(const std::vector<uint8_t>& aData);

private:
    void Read(const void* aData, size_t aSize);

    std::vector<std::unique_ptr<TPreviewObject>> fItems;
    int32_t FItemIndex = -1;
    std::string FCurrentTitle, FCurrentText;
};

} // namespace app
