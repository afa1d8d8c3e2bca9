// A user-visible error of the crypto code, kept in the three interface
// languages so that the caller picks the one in force (index 0 French,
// 1 English, 2 German, any other value French).
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "core/error.h"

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

inline std::unexpected<CryptoError> crypto_fail(std::string fr, std::string en, std::string de) {
  return std::unexpected(CryptoError{std::move(fr), std::move(en), std::move(de)});
}
inline std::unexpected<CryptoError> crypto_fail(CryptoError e) { return std::unexpected(std::move(e)); }

}  // namespace kelv::core::crypto
