// Loading the client library by file and binding its seven entry points.
#include "clientlib/fontlibraryloader.h"

#include <gtest/gtest.h>

using namespace clientlib::loader;
using foundation::EModuleLoaderException;

namespace {

TEST(FontLibraryLoader, BindsTheRealLibraryOnceAndRaisesAfterUnload) {
    TFontLibraryLoader::Initialize();
    EXPECT_THROW(IsServiceRunning(), EModuleLoaderException) << "nothing loaded yet";
    ASSERT_TRUE(TFontLibraryLoader::LoadLibrary(CORVANE_VQGLYPHRANE)) << TFontLibraryLoader::LastError();
    EXPECT_FALSE(IsProxyConnected());
    try {
        TFontLibraryLoader::LoadLibrary(CORVANE_VQGLYPHRANE);
        ADD_FAILURE() << "a second load raises";
    } catch (const EModuleLoaderException& e) {
        EXPECT_STREQ(e.what(), "Library has already been loaded!");
    }
    FinalizeLibrary();
    TFontLibraryLoader::UnLoadLibrary();
    try {
        IsServiceRunning();
        ADD_FAILURE() << "a call after the unload raises";
    } catch (const EModuleLoaderException& e) {
        EXPECT_STREQ(e.what(), ": Module not loaded, call .LoadModule first");
    }
    TFontLibraryLoader::UnLoadLibrary(); // nothing loaded: nothing changes
    EXPECT_THROW(StartProxy(), EModuleLoaderException);
}

TEST(FontLibraryLoader, ALibraryMissingAnExportFailsAndStaysLoaded) {
    StartProxy = nullptr;
    EXPECT_FALSE(TFontLibraryLoader::LoadLibrary(CORVANE_SIXEXPORTS));
    EXPECT_EQ(TFontLibraryLoader::LastError(), "LoadMethod: Failed to find entrypoint for \"StartProxy\"");
    EXPECT_TRUE(TFontLibraryLoader::Loaded());
    EXPECT_EQ(StartProxy, nullptr) << "rows after the missing one are not touched";
    EXPECT_TRUE(IsServiceInstalled()) << "the first six are bound";
    EXPECT_EQ(GetClientInterface(nullptr, nullptr, nullptr), 4);
    TFontLibraryLoader::UnLoadLibrary();
    EXPECT_FALSE(TFontLibraryLoader::Loaded());
}

TEST(FontLibraryLoader, AMissingFileFailsWithItsReason) {
    EXPECT_FALSE(TFontLibraryLoader::LoadLibrary("/nonexistent/libvqglyphrane.so"));
    EXPECT_EQ(
        TFontLibraryLoader::LastError().rfind("LoadLibrary /nonexistent/libvqglyphrane.so failed: [", 0), 0u);
    EXPECT_FALSE(TFontLibraryLoader::Loaded());
}

} // namespace
