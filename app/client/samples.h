// The titled sample texts the sample panel offers, their built-in defaults, the selection, and the
// binary form the program keeps in its settings. Plain data: no lock, no input or output.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace app {

enum TAppTarget : uint8_t { atLettrix = 0, atBrushmoor = 1 };

class TTextSample {
public:
    TTextSample() = default;
    TTextSample(const std::string& aTitle, const std::string& aText) : fTitle(aTitle) { SetText(aText); }

    const std::string& Title() const { return fTitle; }
    void SetTitle(const std::string& aTitle) { fTitle = aTitle; }
    const std::string& Text() const { return fText; }
    // Keeps the first 2048 UTF-16 code units.
    void SetText(const std::string& aText);
    void Assign(const TTextSample& aSource);

private:
    std::string fTitle;
    std::string fText;
};

class TSampleList {
public:
    explicit TSampleList(TAppTarget aTarget = atLettrix) : fTarget(aTarget) {}

    int Count() const { return int(fItems.size()); }
    TTextSample& TextSample(int aIndex) const { return *fItems.at(size_t(aIndex)); }
    void Add(std::unique_ptr<TTextSample> aSample) { fItems.push_back(std::move(aSample)); }
    void Delete(int aIndex) { fItems.erase(fItems.begin() + aIndex); }
    void Clear() { fItems.clear(); }

    int ItemIndex() const { return FItemIndex; }
    // Out of range gives -1 and leaves the current title and text alone; a sample's index makes
    // that sample current.
    void SetItemIndex(int aValue);
    const std::string& CurrentText() const { return FCurrentText; }
    void SetCurrentText(const std::string& aText) { FCurrentText = aText; }
    const std::string& CurrentTitle() const { return FCurrentTitle; }
    void SetCurrentTitle(const std::string& aTitle) { FCurrentTitle = aTitle; }

    void RestoreDefaults();
    std::string Serialize() const;
    std::vector<uint8_t> Serialize2() const;
    // Empty data give the program's defaults; unreadable data the target's defaults.
    void DeSerialize(const std::string& aData);
    void DeSerialize2(const std::vector<uint8_t>& aBytes);
    // The selection follows the moved sample only when it is the selected one.
    void MoveEx(int aCurIndex, int aNewIndex);
    void Assign(const TSampleList& aSource);

private:
    void FillDefaults(TAppTarget aTarget);

    std::vector<std::unique_ptr<TTextSample>> fItems;
    int FItemIndex = -1;
    std::string FCurrentText;
    std::string FCurrentTitle;
    TAppTarget fTarget;
};

} // namespace app
