// One input of the kerning class file fuzz target: the bytes read as a kerning class file against
// a small font, leniently and strictly, then saved and read back. Shared by the libFuzzer entry
// and the corpus replay of the tests.
#pragma once

#include <cstddef>
#include <cstdint>

int KerningClassesFuzzOneInput(const uint8_t* aData, size_t aSize);
