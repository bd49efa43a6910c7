// The session-side font workers: each carries out one queue of the service's font operator with
// the user's rights and reports per item what it did (the item's flags become the operations
// performed; failures set its status). Paths are acted on only as TSessionFolders allows.
#pragma once

#include "foundation/exceptions.h"
#include "service/payloads/remotefontop.h"

#include <string>

namespace clientlib {

using foundation::Exception;
FOUNDATION_EXCEPTION(EGlyphraneFontLoaderException, Exception);

class TGlyphraneFontWorker : public foundation::TObjectEx {
public:
    int GetLogTag() const override { return RegLogTag("GlyphraneFontLoader"); }
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<EGlyphraneFontLoaderException>();
    }
    virtual void Process(service::TRemoteFontOpList& aQueue) = 0;
    // Whether the queue writes or deletes a font file in a folder the session does not know (yet):
    // a library folder added since the session last asked for the list.
    virtual bool WritesInUnknownFolders(const service::TRemoteFontOpList&) const { return false; }
};

// Loads and unloads session fonts (QLOD, QUNL).
class TGlyphraneFontLoader : public TGlyphraneFontWorker {
public:
    FOUNDATION_CLASS(TGlyphraneFontLoader);
    void Process(service::TRemoteFontOpList& aQueue) override;
    bool WritesInUnknownFolders(const service::TRemoteFontOpList& aQueue) const override;
    // True when the file is gone afterwards; three attempts.
    bool DeleteFileTryAgain(const std::string& aFileName);
};

// Writes files whose bytes the service sends (QSAV): through temporary files renamed into place,
// both files of a pair or neither.
class TGlyphraneFontSaver : public TGlyphraneFontWorker {
public:
    FOUNDATION_CLASS(TGlyphraneFontSaver);
    void Process(service::TRemoteFontOpList& aQueue) override;
    bool WritesInUnknownFolders(const service::TRemoteFontOpList& aQueue) const override;
};

// Deletes files (QDEL).
class TGlyphraneFontDeleter : public TGlyphraneFontWorker {
public:
    FOUNDATION_CLASS(TGlyphraneFontDeleter);
    void Process(service::TRemoteFontOpList& aQueue) override;
    bool WritesInUnknownFolders(const service::TRemoteFontOpList& aQueue) const override;
};

// The item status of a failed file operation's errno: 12 for access denied, 14 otherwise.
int32_t StatusOfError(int aErrno);

} // namespace clientlib
