// The indexer jobs: hash a resource's contents, recognise and read the font, extract its
// information, one object per font to catalogue.
#pragma once

#include "service/fontfiles/indexdata.h"

#include "foundation/exceptions.h"
#include "foundation/job.h"

#include <memory>

namespace service {

enum TFontIndexerJobResult {
    jrNotRun = 0,
    jrIntegrityError = 1,
    jrIndexSuccess = 2,
    jrReIndexSuccess = 3,
    jrNotAccessible = 4,
};

using foundation::Exception;
FOUNDATION_EXCEPTION(EBaseFontIndexerJob, Exception);

// The largest file the indexer reads.
constexpr uint32_t kMaxIndexedFileSize = 0x20000000;
// The smallest file that can be a font.
constexpr uint32_t kMinIndexedFileSize = 12;

class TBaseFontIndexerJob : public foundation::TPoolJob {
public:
    explicit TBaseFontIndexerJob(std::unique_ptr<TFontIndexData> aIndexData)
        : fIndexData(std::move(aIndexData)) {}
    // The index data goes to the garbage collector: the pool thread may still read it.
    ~TBaseFontIndexerJob() override;
    FOUNDATION_CLASS(TBaseFontIndexerJob, EBaseFontIndexerJob);

    // Runs on a pool worker; leaves the outcome in Result and never raises.
    void Execute(uint32_t aWorkerId = 0) override;

    int32_t Size() const { return fSize; }
    void SetSize(int32_t aSize) { fSize = aSize; }
    TFontIndexData& IndexData() { return *fIndexData; }
    std::unique_ptr<TFontIndexData> ReleaseIndexData() { return std::move(fIndexData); }
    TFontIndexerJobResult Result() const { return fResult; }

protected:
    virtual void CheckResource(int aIndex) = 0;
    virtual TFontIndexerJobResult SuccessResult() const = 0;
    void LoadResource(int aIndex);
    void ExtractPostScript();
    void ExtractCollection();
    void ExtractFont();
    void SetResult(TFontIndexerJobResult aResult) { fResult = aResult; }
    // Records an error on the index data's font (an invalid font when there is none yet).
    [[noreturn]] void FontError(std::string_view aFormat, const foundation::TVarRecs& aArgs,
                                TIntegrityErrorCode aCode);
    void MakeInvalidFont(int aIndex);

    int32_t fSize = 0;
    std::unique_ptr<TFontIndexData> fIndexData;
    TFontIndexerJobResult fResult = jrNotRun;
};

// New files: sizes and contents are checked first.
class TFontIndexerJob : public TBaseFontIndexerJob {
public:
    using TBaseFontIndexerJob::TBaseFontIndexerJob;
    FOUNDATION_CLASS(TFontIndexerJob);

protected:
    void CheckResource(int aIndex) override;
    TFontIndexerJobResult SuccessResult() const override { return jrIndexSuccess; }
};

// Contents copied from the vault: nothing to check.
class TFontReIndexerJob : public TBaseFontIndexerJob {
public:
    using TBaseFontIndexerJob::TBaseFontIndexerJob;
    FOUNDATION_CLASS(TFontReIndexerJob);

protected:
    void CheckResource(int) override {}
    TFontIndexerJobResult SuccessResult() const override { return jrReIndexSuccess; }
};

} // namespace service
