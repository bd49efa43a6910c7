// The natural string order of names: digit runs by their value, letters without regard to case,
// and, where that finds two names equal, their code units decide.
#pragma once

#include <string>

namespace foundation {

// Negative, zero or positive; zero only for identical strings.
int CompareNatural(const std::string& a, const std::string& b);

} // namespace foundation
