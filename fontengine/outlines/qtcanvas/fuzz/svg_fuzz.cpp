// libFuzzer target over SVG glyph documents: the input is one document, cleaned of outside
// references and drawn on a small bitmap. A cleaned document that still names something outside
// itself, a crash or a hang is a fault.
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/qtcanvas/qtcanvas.h"

#include <QGuiApplication>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace fontengine;

namespace {

void EnsureApplication() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "svg_fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(argc, argv);
}

void CheckNoOutsideReference(pugi::xml_node aNode) {
    for (pugi::xml_attribute attribute : aNode.attributes()) {
        const char* name = attribute.name();
        const size_t length = std::strlen(name);
        const bool href =
            std::strcmp(name, "href") == 0 || (length > 5 && std::strcmp(name + length - 5, ":href") == 0);
        const char* value = attribute.value();
        while (*value == ' ' || *value == '\t' || *value == '\r' || *value == '\n')
            ++value;
        if (href && value[0] != '#' && strncasecmp(value, "data:", 5) != 0) std::abort();
    }
    for (pugi::xml_node child : aNode.children())
        CheckNoOutsideReference(child);
}

} // namespace

#ifdef SVG_FUZZ_OWN_PROGRAM
// Fontconfig, which Qt asks the first time a document holds text, keeps its caches until the
// process ends; they are not the documents' leaks. (The test programs carry the same suppression.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    EnsureApplication();
    const std::string document(reinterpret_cast<const char*>(aData), aSize);
    const std::string cleaned = SanitizeSVGDocument(document);
    if (!cleaned.empty()) {
        pugi::xml_document parsed;
        if (parsed.load_buffer(cleaned.data(), cleaned.size(),
                               pugi::parse_default | pugi::parse_doctype | pugi::parse_pi)) {
            for (pugi::xml_node child : parsed.children())
                if (child.type() == pugi::node_doctype || child.type() == pugi::node_pi) std::abort();
            CheckNoOutsideReference(parsed);
        }
    }
    TQtCanvasBitmap bitmap(64, 64);
    TOutlineDrawOptions options;
    options.InitEx(96);
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {0, 48};
    transform.Scale = 0.05;
    DrawSVGDocumentFMX(bitmap, document, 1000, options, transform);
    return 0;
}
