// The three-language texts the records build: 1 English, 2 German, any
// other value French.
#pragma once

#include <string>
#include <string_view>

namespace kelv::core::records {

inline std::string pick(int lang, std::string_view fr, std::string_view en, std::string_view de) {
  return std::string(lang == 1 ? en : lang == 2 ? de : fr);
}

}  // namespace kelv::core::records
