// The whole import over outside bytes: the directory, every table, the outlines, the variation
// tables and the layout tables, as the sample panel's loader runs it. An engine exception is an
// expected answer to bad data; anything else escaping, a crash or a hang is a fault.
#include "fontengine/importer/opentypeimporter.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace fontengine;

// The first refused font stores a report that digests the program once; done here, that one-off
// cost is not counted against the first input of each job.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PrepareLayoutImport();
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream empty;
    try {
        importer.ImportFromStream(empty, false);
    } catch (const foundation::Exception&) {
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    PrepareLayoutImport();
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(aData), aSize));
    for (bool readOnly : {true, false}) {
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = readOnly;
        importer.FixGlyphNames = readOnly ? fgnNever : fgnAlways;
        importer.fCheckIntegrity = !readOnly;
        stream.SetPosition(0);
        try {
            importer.ImportFromStream(stream, false);
        } catch (const foundation::Exception&) {
            // The engine's own answer to bad data.
        }
    }
    return 0;
}
