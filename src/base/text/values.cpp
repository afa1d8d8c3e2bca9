/*
 * Decodes and checks small values that come from storage, JSON or a mail server, and builds a few
 * others. The functions share no state of their own, and they report unusable input as none or as
 * a coded error where their result type allows it. The sign-in functions form a chain:
 * auth_params_salt checks the parameters and yields the salt, and derive_auth_key checks that salt
 * again before it goes into scrypt with the password. Digests, derived keys and random bytes leave
 * as lower-case hex through to_hex_lower.
 */
#include "base/text/values.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/text/base64.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/text/base64.h"
#include "base/texts/coded_text.h"

namespace kelv::base::text {

namespace {

std::string to_hex_lower(const unsigned char* p, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  return out;
}

// Placed before the salt text in the scrypt salt; the directory service
// uses the same 17 bytes.
constexpr std::string_view kDerivationLabel = "kelvaran-auth-v1:";
// Checks the length only. Any change to the label's bytes, even one of equal length, changes every
// derived key.
static_assert(kDerivationLabel.size() == 17);

}  // namespace

// Reads four bytes a float, lowest byte first whatever the host's byte order: 00 00 80 3F gives
// 0x3F800000, which is 1.0. One to three bytes left over at the end are ignored, so 10 bytes give
// two floats.
std::vector<float> vector_from_blob(std::string_view bytes) {
  std::vector<float> out(bytes.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[i * 4 + static_cast<std::size_t>(k)]);
    float f;
    std::memcpy(&f, &v, 4);
    out[i] = f;
  }
  return out;
}

std::optional<std::vector<float>> decode_normalized_vector(std::string_view text) {
  const auto bytes = base64_decode_padded(text);
  if (!bytes || bytes->size() != 256) return std::nullopt;
  std::vector<float> v(256);
  double sum = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // Each byte is a signed component: 0xFF counts as -1, not 255.
    v[i] = static_cast<float>(static_cast<std::int8_t>((*bytes)[i]));
    sum += static_cast<double>(v[i]) * v[i];
  }
  // An all-zero vector has no direction and stays as it is, which avoids a division by zero.
  // Otherwise the length becomes 1: components 3 and 4 with the rest zero have norm 5 and become
  // 0.6 and 0.8.
  if (sum > 0) {
    const double norm = std::sqrt(sum);
    for (auto& x : v) x = static_cast<float>(x / norm);
  }
  return v;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return to_hex_lower(digest, sizeof digest);
}

Result<std::string> decode_base64_field(std::string_view text) {
  auto d = base::text::base64_decode(trim_unicode_space(text));
  if (!d) return fail(CoreError::invalid(texts::coded(texts::CoreText::Text_invalid_base64, d.error())));
  return std::string(d->begin(), d->end());
}

std::optional<ListIdentity> list_identity_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  ListIdentity l;
  // The pointers lead into `l`, so the loop fills it field by field. One key that is missing or
  // not a string refuses the whole record; an empty string is accepted.
  for (auto [key, field] : {std::pair{"id", &l.id}, std::pair{"slug", &l.slug}, std::pair{"name", &l.name},
                            std::pair{"commandAddress", &l.command_address}}) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  // Lists whose command addresses differ only in ASCII case then compare equal.
  l.command_address = ascii_lower(l.command_address);
  return l;
}

std::vector<std::pair<std::string, std::string>> newsletter_list_headers(std::string_view list_id,
                                                                         std::string_view unsubscribe_link,
                                                                         const std::optional<std::string>& command_address) {
  // The link gets its angle brackets here, while list_id is written exactly as given.
  std::string unsubscribe = "<" + std::string(unsubscribe_link) + ">";
  if (command_address) unsubscribe += ", <mailto:" + *command_address + "?subject=desinscription>";
  return {{"List-Id", std::string(list_id)},
          {"List-Unsubscribe", std::move(unsubscribe)},
          {"List-Unsubscribe-Post", "List-Unsubscribe=One-Click"},
          {"Precedence", "bulk"}};
}

namespace {

// The text with every mail address it quotes blanked out: a run of
// characters between white space, angle brackets, brackets, quotes, commas,
// semicolons and colons that holds an "@". An address is chosen by whoever
// subscribes, and its words ("rate.limit@...", "user@quota421...") must not
// decide how the server's answer reads.
std::string without_addresses(std::string_view text) {
  // Addresses are overwritten with spaces rather than cut out, so the words on either side of one
  // never join into a new word.
  std::string out(text);
  auto is_stop = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '(' || c == ')' ||
           c == '[' || c == ']' || c == '"' || c == ',' || c == ';' || c == ':';
  };
  std::size_t i = 0;
  while (i < out.size()) {
    if (is_stop(out[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < out.size() && !is_stop(out[end])) ++end;
    // Without a further "@" find gives npos, which is never below `end`, so the run is kept. An
    // "@" found in a later run lies past `end` and does not blank this one either.
    if (out.find('@', i) < end) std::fill(out.begin() + static_cast<std::ptrdiff_t>(i),
                                          out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    i = end;
  }
  return out;
}

}  // namespace

bool is_bad_recipient_error(std::string_view failure) {
  // The word lists are in lower case and are searched as substrings of this lowered text.
  const std::string t = ascii_lower(without_addresses(failure));
  static constexpr std::string_view kLimit[] = {"quota", "rate", "limit", "too many", "daily", "4.7.", "5.4.5", "421", "454"};
  static constexpr std::string_view kBad[] = {"5.1.1", "5.1.2", "5.1.10", "user unknown", "unknown user",
                                              "does not exist", "mailbox unavailable", "no such user",
                                              "recipient address rejected", "invalid recipient"};
  // Limits are tried first because an answer can hold both kinds: "421 mailbox unavailable" stops
  // at "421" and gives false.
  for (auto w : kLimit) {
    if (t.find(w) != std::string::npos) return false;
  }
  for (auto w : kBad) {
    if (t.find(w) != std::string::npos) return true;
  }
  // An answer with no known word is not blamed on the recipient.
  return false;
}

std::optional<std::string> json_str_field(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Takes exactly the form random_hex16 makes: 16 bytes as 32 digits. Upper-case digits are refused.
bool is_hex_salt(std::string_view salt) {
  if (salt.size() != 32) return false;
  for (char c : salt) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<std::string> auth_params_salt(const nlohmann::json& params) {
  const auto v = params.is_object() ? params.find("v") : params.end();
  // The type is tested before get, which throws on a value of another type. A version written as
  // 1.0 is a float and is refused.
  if (!params.is_object() || v == params.end() || !v->is_number_integer() || v->get<std::int64_t>() != 1) {
    return fail(CoreError::invalid(texts::CoreText::Text_unsupported_sign_in_version_please_update));
  }
  const auto salt = params.find("salt");
  if (salt == params.end() || !salt->is_string() || !is_hex_salt(salt->get<std::string>())) {
    return fail(CoreError::invalid(texts::CoreText::Text_sign_in_parameters_rejected));
  }
  return salt->get<std::string>();
}

Result<std::string> derive_auth_key(std::string_view password, std::string_view salt) {
  if (!is_hex_salt(salt)) return fail(CoreError::invalid(texts::CoreText::Text_sign_in_parameters_rejected));
  // The salt goes in as its hex text, not as the 16 bytes it spells: 17 + 32 = 49 bytes in all.
  const std::string full_salt = std::string(kDerivationLabel) + std::string(salt);
  unsigned char key[32];
  // N = 65536, r = 8 needs 64 MiB; the memory limit leaves room for it.
  if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(full_salt.data()),
                     full_salt.size(), 65536, 8, 1, 128ull * 1024 * 1024, key, sizeof key) != 1) {
    // The library's own reason (refused parameters, memory), when it gave one.
    const unsigned long code = ERR_get_error();
    // A code may have no reason text, and then "scrypt" stands in for it. Clearing the queue keeps
    // leftover errors from being read as the cause of a later failure.
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    return fail(CoreError::invalid(reason ? std::string(reason) : std::string("scrypt")));
  }
  return to_hex_lower(key, sizeof key);
}

std::string random_hex16() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may give fewer bytes than asked, so each round asks for the rest; a call
    // interrupted by a signal is repeated. On any other error the process ends rather than return
    // a predictable value.
    const ssize_t r = getrandom(bytes + got, sizeof bytes - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::fputs("getrandom\n", stderr);
      std::abort();
    }
    got += static_cast<std::size_t>(r);
  }
  return to_hex_lower(bytes, sizeof bytes);
}

// The flag moves promotions, social and updates to code 1; primary and forums keep theirs. Names
// are matched exactly, and an unknown one gives none, which callers must tell apart from code 0.
std::optional<int> gmail_category_code(std::string_view name, bool flag) {
  if (name == "primary") return 0;
  if (name == "forums") return 1;
  if (name == "promotions") return flag ? 1 : 2;
  if (name == "social" || name == "updates") return flag ? 1 : 3;
  return std::nullopt;
}

}  // namespace kelv::base::text
