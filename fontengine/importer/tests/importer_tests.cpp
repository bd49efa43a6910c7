#include "fontengine/importer/opentypeimporter.h"

#include <gtest/gtest.h>

using namespace fontengine;

TEST(OpenTypeImporter, EmptyStreamIsRefused) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream;
    EXPECT_THROW(importer.ImportFromStream(stream, false), FontException);
}
