// The integrity log of a font: findings at three levels. An error finding ends the read.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/strings.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

enum TIssueType : int { itInfo = 0, itWarning = 1, itError = 2 };

enum TIntegrityErrorCode {
    recNoError = 0,
    recFileNotFound = 1,
    recZeroByteFile = 2,
    recAncientFormat = 3,
    recIntegrityError = 4,
    recPFMPFBMissing = 5,
    recNotAFontFile = 6,
};

using foundation::Exception;
FOUNDATION_EXCEPTION(EFontIntegrityException, Exception);

class TIntegrityObject {
public:
    TIntegrityObject(std::string aIssue, TIssueType aIssueType)
        : fIssue(std::move(aIssue)), fIssueType(aIssueType) {}
    const std::string& Issue() const { return fIssue; }
    TIssueType IssueType() const { return fIssueType; }
    std::string IssueToString() const;

private:
    std::string fIssue;
    TIssueType fIssueType;
};

class TFontIntegrity {
public:
    // For itError the finding is kept and then EFontIntegrityException is raised with its text.
    void AddIssue(const std::string& aIssue, TIssueType aIssueType,
                  TIntegrityErrorCode aErrorCode = recNoError);
    void AddIssue(std::string_view aFormat, const foundation::TVarRecs& aArgs, TIssueType aIssueType,
                  TIntegrityErrorCode aErrorCode = recNoError);

    // Shorthands used by the readers.
    void Warning(std::string_view aFormat, const foundation::TVarRecs& aArgs = {}) {
        AddIssue(aFormat, aArgs, itWarning);
    }
    [[noreturn]] void Error(std::string_view aFormat, const foundation::TVarRecs& aArgs = {},
                            TIntegrityErrorCode aErrorCode = recNoError);

    void Clear();
    // Moves this log's findings to the end of aIntegrity's; the target's code stays.
    void CopyTo(TFontIntegrity& aIntegrity);

    TIntegrityErrorCode ErrorCode() const { return fErrorCode; }
    void SetErrorCode(TIntegrityErrorCode aCode) { fErrorCode = aCode; }
    bool ContainsErrors() const { return fContainsErrors; }
    bool ContainsWarnings() const { return fContainsWarnings; }
    int IssueCount() const { return int(fIntegrityObjects.size()); }
    const TIntegrityObject& Issue(int aIndex) const { return *fIntegrityObjects[size_t(aIndex)]; }
    std::string Issues() const;
    std::string LastIssue() const;

private:
    TIntegrityErrorCode fErrorCode = recNoError;
    std::vector<std::unique_ptr<TIntegrityObject>> fIntegrityObjects;
    bool fContainsErrors = false;
    bool fContainsWarnings = false;
};

} // namespace service
