// The full name of a registered type, for the registry's fatal message.
// Types whose name must be stable across compilers specialise TypeName.
#pragma once

#include <string_view>

namespace kelv::shim {

namespace detail {
template <class T>
constexpr std::string_view pretty_type_name() {
  std::string_view f = __PRETTY_FUNCTION__;
  // "... pretty_type_name() [with T = NAME; std::string_view = ...]"
  auto start = f.find("T = ");
  if (start == std::string_view::npos) return f;
  start += 4;
  auto end = f.find_first_of(";]", start);
  return f.substr(start, end - start);
}
}  // namespace detail

template <class T>
struct TypeName {
  static constexpr std::string_view value = detail::pretty_type_name<T>();
};

template <class T>
inline constexpr std::string_view type_name_v = TypeName<T>::value;

}  // namespace kelv::shim

// Gives TYPE the registry name NAME; use at namespace scope.
#define KELV_REGISTRY_NAME(TYPE, NAME)                  \
  template <>                                           \
  struct kelv::shim::TypeName<TYPE> {                   \
    static constexpr std::string_view value = NAME;     \
  }
