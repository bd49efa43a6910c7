// What the tag and note panels decide without a display: the tag search's view definition and
// marks, the tag name rules, the selection panel's text editor, the integrity findings and the
// note's length.
#pragma once

#include "app/client/taglist.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace app {

// The tag search's view definition from the marks of aList:
// "[fields]\r\ntags=<included>[,-<excluded>...]\r\n".
std::string BuildTagSearchDefinition(const TTagList& aList);
TTagState ToggleInclude(TTagState aState);
TTagState ToggleExclude(TTagState aState);

// Why aName cannot become a tag beside those of aTags (the first rule that fails), or empty.
std::string TagNameProblem(const std::string& aName, const TTagList& aTags);
// The rename dialog's OK: a change of letter case alone needs no check.
bool RenameTagAccepted(const std::string& aInitial, const std::string& aNewName,
                       const std::function<bool(const std::string&)>& aValidate);
// Choosing the shown column again flips the direction; another column starts ascending.
inline void ToggleSort(int& aColumn, bool& aDescending, int aChosen) {
    aDescending = aChosen == aColumn && !aDescending;
    aColumn = aChosen;
}

// The status bar's "1 Tag" / "%u Tags".
std::string TagCountText(unsigned aCount);

// The selection panel's text editor applied to the entries of aList that carry a state
// (2 all selected fonts, 1 some): names to add to and to remove from every selected font.
struct TTagEditorChanges {
    std::vector<std::string> Add, Remove;
    bool Empty() const { return Add.empty() && Remove.empty(); }
};
TTagEditorChanges ParseTagEditorText(const TTagList& aList, const std::string& aText);
std::string JoinNames(const std::vector<std::string>& aNames);

// One integrity finding: kind 0 no issue, 1 hint, 2 warning, 3 error, -1 unknown.
struct TIntegrityLine {
    int Kind = -1;
    std::string Text;
};
inline constexpr const char* kNoIntegrityIssues = "[O] No integrity issues found";
std::vector<TIntegrityLine> ParseIntegrity(const std::string& aText, const std::string& aEmptyText = kNoIntegrityIssues);
// This build's icon list keeps the information, warning and error pictures at 116, 118 and 119.
inline int IntegrityImage(int aKind) {
    switch (aKind) {
    case 0: return 106;
    case 1: return 116;
    case 2: return 118;
    case 3: return 119;
    default: return 105;
    }
}
// This build's icon list has no picture at 104 that reads as "excluded": the minus sign stands in.
inline constexpr int kTagExcludedImage = 39;

inline constexpr int kMaxNoteLength = 4096;
// aNote cut to 4096 characters (UTF-16 code units, never half a pair).
std::string CutNote(const std::string& aNote);

// A font count of 100 or more needs the many-fonts question.
inline bool NeedsManyFontsConfirmation(size_t aFontCount) { return aFontCount >= 100; }

} // namespace app
