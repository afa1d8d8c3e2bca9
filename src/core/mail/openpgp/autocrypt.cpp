/*
 * Turns the Autocrypt headers of a mail into at most one key for its sender, and separately
 * decides whether key bytes may be accepted for that sender. read_autocrypt works on header text
 * alone; check_autocrypt_key takes decoded key bytes with the DMARC results and returns the
 * fingerprint or the reason for refusal. differs_from_known_key compares strings its caller
 * already holds. No state is kept between calls.
 */
#include "core/mail/openpgp/autocrypt.h"

#include <vector>

#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/openpgp/packets.h"
#include "core/records/record_helpers.h"

namespace kelv::core::mail::openpgp {
namespace {

struct AutocryptCandidate {
  std::string addr;
  std::string keydata;
  bool prefer_encrypt = false;
};

}  // namespace

std::optional<AutocryptKey> read_autocrypt(std::string_view header_block, std::string_view sender_in) {
  const std::string sender = ascii_lower(trim(sender_in));
  std::vector<AutocryptCandidate> found;
  for (const auto& value : header_values(header_block, "autocrypt")) {
    bool valid = true;
    AutocryptCandidate c;
    bool have_addr = false, have_key = false;
    std::string_view rest = value;
    while (true) {
      std::size_t semi = rest.find(';');
      std::string_view attr = rest.substr(0, semi);
      std::size_t eq = attr.find('=');
      // Only the first "=" splits an attribute, so the "=" padding that ends a keydata value stays
      // in it. A piece without "=", such as the empty one after a trailing ";", is skipped.
      if (eq != std::string_view::npos) {
        std::string name = ascii_lower(trim(attr.substr(0, eq)));
        std::string_view val = trim(attr.substr(eq + 1));
        if (name.empty()) {
          valid = false;
        } else if (name == "addr") {
          c.addr = ascii_lower(val);
          have_addr = true;
        } else if (name == "prefer-encrypt") {
          c.prefer_encrypt = iequals(val, "mutual");
        } else if (name == "keydata") {
          c.keydata.clear();
          for (char ch : val) {
            if (!is_space(ch)) c.keydata.push_back(ch);
          }
          have_key = true;
        } else if (!name.starts_with("_")) {
          // An unknown attribute voids the whole header; one whose name starts with "_" is
          // ignored.
          valid = false;
        }
      }
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    if (valid && have_addr && have_key && c.addr == sender) found.push_back(std::move(c));
  }
  // Two usable headers for the sender give no key, just as none does, since nothing here tells
  // which one to take.
  if (found.size() != 1) return std::nullopt;
  auto bytes = base64_decode(found[0].keydata, true);
  if (!bytes) return std::nullopt;
  AutocryptKey key;
  key.addr = found[0].addr;
  key.preferEncrypt = found[0].prefer_encrypt;
  key.fingerprint = openpgp_key_fingerprint(*bytes);
  key.keydata = std::move(found[0].keydata);
  return key;
}

std::expected<std::string, AutocryptRefusal> check_autocrypt_key(std::string_view key_bytes,
                                                                 std::string_view sender_in,
                                                                 const std::optional<AuthResults>& results) {
  if (!results || !records::dmarc_aligned(*results, sender_in)) {
    return std::unexpected(AutocryptRefusal::SenderNotAuthenticated);
  }
  const auto packets = openpgp_packets(key_bytes);
  if (packets.empty()) return std::unexpected(AutocryptRefusal::UnreadableKey);
  std::size_t primaries = 0;
  // Tag 6 is a primary public key packet. Subkeys have tag 14, so they do not count.
  for (const auto& p : packets) primaries += p.tag == 6 ? 1 : 0;
  if (primaries != 1) return std::unexpected(AutocryptRefusal::NotSingleKey);
  const std::string sender = ascii_lower(trim(sender_in));
  std::size_t uids = 0;
  for (const auto& p : packets) {
    if (p.tag != 13) continue;
    ++uids;
    std::optional<std::string> addr;
    if (valid_utf8(p.body)) addr = user_id_email(p.body);
    // One foreign, unreadable or non-UTF-8 user id (tag 13) refuses the whole key, even when
    // another id matches.
    if (!addr || *addr != sender) return std::unexpected(AutocryptRefusal::AddressMismatch);
  }
  if (uids == 0) return std::unexpected(AutocryptRefusal::AddressMismatch);
  auto fpr = openpgp_key_fingerprint(key_bytes);
  if (!fpr) return std::unexpected(AutocryptRefusal::UnreadableKey);
  return *fpr;
}

// With known "AA" and fresh "BB" the answer is true, unless named is "bb": a key that was named is
// no surprise. With nothing known it is false.
bool differs_from_known_key(const std::optional<std::string>& known, std::string_view fresh,
                            const std::optional<std::string>& named) {
  if (!known) return false;
  if (iequals(*known, fresh)) return false;
  return !(named && iequals(*named, fresh));
}

}  // namespace kelv::core::mail::openpgp
