// The registry rows behind the tag tables (see opentypetags.h).
#pragma once

namespace fontengine {

extern const char* const kOpenTypeScriptRows;
extern const char* const kOpenTypeFeatureRows;
extern const char* const kOpenTypeLanguageRows;

} // namespace fontengine
