// The file-system locator provider: walks folders the service account can read, picks the font
// files (pairing each PFM with its PFB; a Type 1 program without one is taken to be listed as
// invalid), and reads their bytes for the indexer.
#pragma once

#include "service/indexing/fontlocator.h"

namespace service {

FOUNDATION_EXCEPTION(EFileSystemProviderException, EFontLocatorException);

class TFileSystemProvider : public TAbstractFontLocatorProvider {
public:
    TFileSystemProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync);
    FOUNDATION_CLASS(TFileSystemProvider, EFileSystemProviderException, "FontLocator.Providers.FileSystem");
    static const TFontLocatorProviderClass& Class();

    char ProvidedLocation() const override { return 'F'; }
    bool CanLocate(const std::string& aPath) override;
    bool GetResources(TFontIndexData& aIndexData) override;
    // The folder a bare file name is looked for in (the fonts folder by default).
    static void SetFontsFolder(const std::string& aFolder);
    static std::string FontsFolder();
    // The Type 1 programs below the folders that no PFM takes (.t1 files, and .pfb files with no
    // .pfm beside them or in a sub-folder): the desktop's folders are catalogued through the
    // installed fonts, which hold none of them, so they are indexed one by one to be listed.
    static std::vector<std::string> LoneType1Programs(const std::vector<std::string>& aFolders,
                                                      const std::atomic<bool>* aStop = nullptr);

protected:
    void Execute() override;

private:
    void CommitPass(bool aForce = false);
    void DropWorkAfterFailure();
    void BatchCheck();
    void ScanSingleFile(TFontLocatorFolder& aJob);
    void ScanFolder(TFontLocatorFolder& aJob);
    void AddResource(TFontIndexData& aData, const std::string& aName);
    bool AddPfb(TFontIndexData& aData, TFontLocatorFolder& aJob, const std::string& aPfmName);
    static bool PfbHasPfm(const TFontLocatorFolder& aJob, const std::string& aPfbName);
    void MarkUnlistable(TFontLocatorFolder& aJob);

    bool fCommitFailed = false;
};

} // namespace service
