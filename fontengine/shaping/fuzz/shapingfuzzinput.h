// One input of the shaping fuzz target, shared by its libFuzzer entry and the corpus replay of the
// tests (the tests' program holds other targets' entries too).
#pragma once

#include <cstddef>
#include <cstdint>

int ShapingFuzzOneInput(const uint8_t* aData, size_t aSize);
