// The Coverage and ClassDef readers over outside bytes, each followed by its writer: a reader
// exception or a font exception is an expected answer to bad data; anything else escaping, a crash
// or a huge allocation is a fault.
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/coverage.h"
#include "fontengine/model/fontdatatypes.h"

#include <string_view>

using namespace fontengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(aData), aSize);
    try {
        foundation::TMemoryStream in(bytes), out;
        TOpenTypeCoverageTable coverage;
        coverage.LoadFromStream(in);
        coverage.SaveToStream(out);
    } catch (const EOTLFTableReaderException&) {
    } catch (const FontException&) {
    }
    try {
        foundation::TMemoryStream in(bytes), out;
        TOpenTypeCoverageTable coverage;
        coverage.LoadFromStreamFormat1(in, true);
    } catch (const EOTLFTableReaderException&) {
    }
    try {
        foundation::TMemoryStream in(bytes), out;
        TOTClassDef classDef;
        classDef.LoadFromStream(in);
        classDef.SaveToStream(out);
        (void)classDef.ClassOf(0);
    } catch (const EOTLFTableReaderException&) {
    } catch (const FontException&) {
    }
    return 0;
}
