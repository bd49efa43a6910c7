/*
 * Collects a font's findings and ends the read on the first error. Warnings, errors and plain
 * additions meet in the string form of AddIssue, which updates the flags and code, stores the
 * finding and only then throws, so the log still holds the error for whoever catches it. CopyTo
 * merges one log into another, and the text methods render findings with a level mark.
 */
#include "service/fontfiles/integrity.h"

namespace service {

std::string TIntegrityObject::IssueToString() const {
    const char* mark = "[?]";
    switch (fIssueType) {
    case itInfo:
        mark = "[I]";
        break;
    case itWarning:
        mark = "[W]";
        break;
    case itError:
        mark = "[E]";
        break;
    }
    return std::string(mark) + " " + fIssue;
}

void TFontIntegrity::AddIssue(const std::string& aIssue, TIssueType aIssueType,
                              TIntegrityErrorCode aErrorCode) {
    if (aIssueType == itWarning) fContainsWarnings = true;
    if (aIssueType == itError) {
        fContainsErrors = true;
        // An error without a code of its own becomes recIntegrityError, so ErrorCode does not read
        // recNoError after it.
        fErrorCode = aErrorCode == recNoError ? recIntegrityError : aErrorCode;
    }
    fIntegrityObjects.push_back(std::make_unique<TIntegrityObject>(aIssue, aIssueType));
    if (aIssueType == itError) throw EFontIntegrityException(aIssue);
}

void TFontIntegrity::AddIssue(std::string_view aFormat, const foundation::TVarRecs& aArgs,
                              TIssueType aIssueType, TIntegrityErrorCode aErrorCode) {
    // Without arguments the text is taken as it stands, so a % in it is not read as a placeholder.
    AddIssue(aArgs.empty() ? std::string(aFormat) : foundation::SafeFormat(aFormat, aArgs), aIssueType,
             aErrorCode);
}

void TFontIntegrity::Error(std::string_view aFormat, const foundation::TVarRecs& aArgs,
                           TIntegrityErrorCode aErrorCode) {
    AddIssue(aFormat, aArgs, itError, aErrorCode);
    throw EFontIntegrityException(std::string(aFormat)); // not reached: AddIssue raised
}

void TFontIntegrity::Clear() {
    fIntegrityObjects.clear();
    fContainsErrors = false;
    fContainsWarnings = false;
}

void TFontIntegrity::CopyTo(TFontIntegrity& aIntegrity) {
    // Appending to the list being walked would invalidate the loop's iterators.
    if (&aIntegrity == this) return;
    for (auto& item : fIntegrityObjects)
        aIntegrity.fIntegrityObjects.push_back(std::move(item));
    aIntegrity.fContainsErrors = aIntegrity.fContainsErrors || fContainsErrors;
    aIntegrity.fContainsWarnings = aIntegrity.fContainsWarnings || fContainsWarnings;
    // Drops the null pointers left by the moves.
    Clear();
}

std::string TFontIntegrity::Issues() const {
    std::string out;
    for (size_t i = 0; i < fIntegrityObjects.size(); ++i) {
        if (i) out += "\r\n";
        out += fIntegrityObjects[i]->IssueToString();
    }
    return out;
}

std::string TFontIntegrity::LastIssue() const {
    return fIntegrityObjects.empty() ? std::string() : fIntegrityObjects.back()->IssueToString();
}

} // namespace service
