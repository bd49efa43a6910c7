// One input of the project-stream fuzz target, shared by its libFuzzer entry and the corpus replay
// of the tests: a feature set's project stream read into the model of a small variable font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// aFontPath is the font whose glyphs, axes and masters the streams refer to; it is read once.
int ProjectStreamFuzzOneInput(const std::string& aFontPath, const uint8_t* aData, size_t aSize);
