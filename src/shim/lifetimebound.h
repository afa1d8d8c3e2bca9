// KELV_LIFETIMEBOUND marks a parameter (or, after a member function's
// parameter list, the object itself) that the returned view, span, pointer
// or reference points into. Clang then warns where the result outlives
// what it points into, e.g. a view kept from a lookup in a temporary
// record. Other compilers see nothing.
//
// Clang 19 does not follow a temporary std::string through its conversion
// to a std::string_view parameter (it does through a reference). A helper
// that returns a view into its one std::string_view argument is therefore
// declared again under Clang, with KELV_VIEW_OF_STRING(name) after it, for
// a std::string: a view kept from the trim of a temporary string is found
// there. The overload only passes its argument on as a view.
#pragma once

#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define KELV_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif

#ifdef KELV_LIFETIMEBOUND
#include <concepts>
#include <string>
#include <string_view>
#define KELV_VIEW_OF_STRING(name)                                    \
  template <class S>                                                 \
    requires std::same_as<S, std::string>                            \
  inline std::string_view name(const S& s KELV_LIFETIMEBOUND) {      \
    return name(std::string_view(s));                                \
  }
#else
#define KELV_LIFETIMEBOUND
#define KELV_VIEW_OF_STRING(name)
#endif
