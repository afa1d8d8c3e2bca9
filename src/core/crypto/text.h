// A user-visible error of the crypto code: a text of the core's tables with
// its data, rendered in the language asked for when it is shown (0 French,
// 1 English, 2 German, any other value French).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/texts/coded_text.h"
#include "base/texts/core_texts.h"

namespace kelv::core::crypto {

struct CryptoError {
  base::texts::CodedText what;

  std::string text(std::uint8_t lang) const { return what.render(lang); }
  // In the interface language at the time of the call.
  std::string text() const { return what.render(); }
  // The same failure as a core error, still unrendered.
  CoreError to_core() const { return CoreError::message(what); }
  bool operator==(const CryptoError&) const = default;
};

template <class T>
using CryptoResult = std::expected<T, CryptoError>;

// The error of `key`, its {} fields filled in order with `args`.
template <class... Args>
CryptoError crypto_error(base::texts::CoreText key, const Args&... args) {
  return {base::texts::coded(key, args...)};
}
// The error of `key` whose one field is an earlier error, in the same language.
inline CryptoError crypto_error(base::texts::CoreText key, const CryptoError& cause) {
  return {base::texts::coded(key, cause.what)};
}

template <class... Args>
std::unexpected<CryptoError> crypto_fail(base::texts::CoreText key, const Args&... args) {
  return std::unexpected(crypto_error(key, args...));
}
inline std::unexpected<CryptoError> crypto_fail(CryptoError e) { return std::unexpected(std::move(e)); }

}  // namespace kelv::core::crypto
