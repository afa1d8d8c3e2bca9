/*
 * Strict Base64 on top of OpenSSL's block functions, and the XOAUTH2 sign-in string built with it.
 */
#include "core/net/sasl.h"

#include <openssl/evp.h>

namespace kelv::core::net {

std::string base64_encode(std::string_view bytes) {
  // Four characters for each group of three bytes begun: 4 bytes give 8. EVP_EncodeBlock also
  // writes a NUL after them, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
          c == '='))
      return std::nullopt;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  // Refuses a "=" before the final padding: in "AB=C" pad is 1, and the "=" at 2 lies before 3.
  if (text.find('=') < text.size() - pad) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives 3, and less 2 leaves the one byte
  // "A".
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::string xoauth2_payload(std::string_view user, std::string_view token) {
  std::string raw = "user=";
  raw += user;
  // Added apart from "auth", since in one literal the hex escape would take in the "a" that
  // follows.
  raw += '\x01';
  raw += "auth=Bearer ";
  raw += token;
  raw += "\x01\x01";
  return base64_encode(raw);
}

}  // namespace kelv::core::net
