// Case-blind comparison of 8-bit texts (parameter values, names, file extensions), as both
// deliverables compare what users and pages write in any case.
#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

namespace qv {

// True when `a` and `b` differ at most in the case of ASCII letters. Pure function.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace qv
