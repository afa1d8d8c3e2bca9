// A user-visible error of the crypto code, kept in the three interface
// languages so that the caller picks the one in force (index 0 French,
// 1 English, 2 German, any other value French). Its words are a text of the
// core's tables, made in each language when the error is.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "core/error.h"
#include "core/texts/core_texts.h"

namespace kelv::core::crypto {

struct CryptoError {
  std::string fr;
  std::string en;
  std::string de;

  const std::string& text(std::uint8_t lang) const { return lang == 1 ? en : lang == 2 ? de : fr; }
  CoreError to_core(std::uint8_t lang) const { return CoreError::message(text(lang)); }
  bool operator==(const CryptoError&) const = default;
};

template <class T>
using CryptoResult = std::expected<T, CryptoError>;

// The error of `key`, its {} fields filled in order in each language.
template <class... Args>
CryptoError crypto_error(texts::CoreText key, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return {std::string(texts::text(key, 0)), std::string(texts::text(key, 1)), std::string(texts::text(key, 2))};
  } else {
    return {texts::format(key, 0, args...), texts::format(key, 1, args...), texts::format(key, 2, args...)};
  }
}
// The error of `key` whose one field is an earlier error, in the same language.
inline CryptoError crypto_error(texts::CoreText key, const CryptoError& cause) {
  return {texts::format(key, 0, cause.fr), texts::format(key, 1, cause.en), texts::format(key, 2, cause.de)};
}

template <class... Args>
std::unexpected<CryptoError> crypto_fail(texts::CoreText key, const Args&... args) {
  return std::unexpected(crypto_error(key, args...));
}
inline std::unexpected<CryptoError> crypto_fail(CryptoError e) { return std::unexpected(std::move(e)); }

}  // namespace kelv::core::crypto
