// The HVAR table read for diagnostics only: the importer never interprets it.
#include "fontengine/importer/varimporter.h"
#include "fontengine/variations/hvardiagnostics.h"

namespace fontengine {

std::vector<std::string> TVarImporter::LoadFromStreamHVAR(TStream& aStream) {
    std::vector<std::string> names;
    for (int i = 0; i < fFontContainer->Count() && i < cHvarDiagnosticGlyphs; ++i)
        names.push_back(fFontContainer->Items(i)->Name());
    std::vector<std::string> lines = DescribeHVARAdvanceDeltas(aStream, fFontContainer->FontMasters(), names);
    for (const std::string& line : lines)
        DebugMessageFmt("%s", {line});
    return lines;
}

} // namespace fontengine
