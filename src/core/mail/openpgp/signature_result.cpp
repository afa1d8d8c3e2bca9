/*
 * Turns gpg's status lines, a key listing and the facts of the signature packet into one
 * SignatureCheck. status_lines splits the text into words, and openpgp_signature_check judges in
 * two stages: the status settles whether the signature holds, and only for a good one does the
 * listing decide whether a user id matches the expected sender and is trusted.
 * openpgp_check_from_status is the entry for output that may report no signature at all.
 */
#include "core/mail/openpgp/signature_result.h"

#include <fmt/format.h>

#include "core/mail/openpgp/codec.h"

namespace kelv::core::mail::openpgp {

// The words are views into status, which must outlive them. Empty words are kept, so each accepted
// line has at least one and callers read the first unchecked; double spaces in a user id also
// survive rejoining.
std::vector<std::vector<std::string_view>> status_lines(std::string_view status) {
  static constexpr std::string_view kPrefix = "[GNUPG:] ";
  std::vector<std::vector<std::string_view>> out;
  std::size_t pos = 0;
  while (pos < status.size()) {
    std::size_t nl = status.find('\n', pos);
    std::string_view line = status.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? status.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(kPrefix)) continue;
    line.remove_prefix(kPrefix.size());
    std::vector<std::string_view> words;
    std::size_t w = 0;
    for (;;) {
      std::size_t b = line.find(' ', w);
      words.push_back(line.substr(w, b == std::string_view::npos ? std::string_view::npos : b - w));
      if (b == std::string_view::npos) break;
      w = b + 1;
    }
    out.push_back(std::move(words));
  }
  return out;
}

// The numbers are OpenPGP's algorithm ids: 1 and 8 give "RSA, SHA-256", while an unlisted 99 and 8
// give "#99, SHA-256".
std::string algorithm_label(std::uint8_t pk, std::uint8_t hash) {
  std::string a;
  switch (pk) {
    case 1: case 2: case 3: a = "RSA"; break;
    case 17: a = "DSA"; break;
    case 19: a = "ECDSA"; break;
    case 22: a = "EdDSA"; break;
    case 27: a = "Ed25519"; break;
    case 28: a = "Ed448"; break;
    default: a = fmt::format("#{}", pk);
  }
  std::string h;
  switch (hash) {
    case 2: h = "SHA-1"; break;
    case 8: h = "SHA-256"; break;
    case 9: h = "SHA-384"; break;
    case 10: h = "SHA-512"; break;
    case 11: h = "SHA-224"; break;
    case 12: h = "SHA3-256"; break;
    case 14: h = "SHA3-512"; break;
    default: h = fmt::format("#{}", hash);
  }
  return a + ", " + h;
}

// NO_PUBKEY or VALIDSIG alone does not count as a signature here. No packet is passed on, so the
// algorithm is not filled in.
std::optional<SignatureCheck> openpgp_check_from_status(std::string_view status, std::string_view listing,
                                                        const std::optional<std::string>& expected) {
  for (const auto& words : status_lines(status)) {
    const auto k = words[0];
    if (k == "GOODSIG" || k == "BADSIG" || k == "ERRSIG" || k == "EXPSIG" || k == "EXPKEYSIG" ||
        k == "REVKEYSIG") {
      return openpgp_signature_check(status, listing, std::nullopt, expected);
    }
  }
  return std::nullopt;
}

SignatureCheck openpgp_signature_check(std::string_view status, std::string_view listing,
                                       const std::optional<SignaturePacketInfo>& packet,
                                       const std::optional<std::string>& expected_in) {
  SignatureCheck check;
  check.scheme = Scheme::Openpgp;
  std::optional<std::string> expected;
  if (expected_in) expected = ascii_lower(trim(*expected_in));

  if (packet) {
    if (packet->issuer_fingerprint) {
      check.fingerprint = packet->issuer_fingerprint;
    } else if (packet->issuer_key_id) {
      check.fingerprint = packet->issuer_key_id;
    }
    if (packet->created) check.signedAt = *packet->created;
    check.algorithm = algorithm_label(packet->public_key_algorithm, packet->hash_algorithm);
  }

  // BADSIG overrides whatever was noted before; among the other failures the first stands. Any of
  // them outweighs a GOODSIG, whichever line comes first.
  std::optional<std::pair<SignatureStatus, SignatureReason>> set;
  bool good = false;
  for (const auto& w : status_lines(status)) {
    const auto k = w[0];
    if (k == "BADSIG") {
      set = {SignatureStatus::Invalid, SignatureReason::BadSignature};
    } else if (k == "EXPSIG" || k == "EXPKEYSIG") {
      if (!set) set = {SignatureStatus::Unverifiable, SignatureReason::Expired};
    } else if (k == "REVKEYSIG") {
      if (!set) set = {SignatureStatus::Unverifiable, SignatureReason::Revoked};
    } else if (k == "NO_PUBKEY") {
      if (!set) set = {SignatureStatus::Unverifiable, SignatureReason::UnknownKey};
    } else if (k == "ERRSIG") {
      if (!set) {
        // The seventh word of ERRSIG is gpg's return code, where 9 means a missing public key.
        set = {SignatureStatus::Unverifiable, w.size() >= 7 && w[6] == "9" ? SignatureReason::UnknownKey
                                                                            : SignatureReason::Unsupported};
      }
    } else if (k == "GOODSIG") {
      good = true;
      if (w.size() >= 3) {
        std::string uid;
        for (std::size_t i = 2; i < w.size(); ++i) {
          if (i > 2) uid.push_back(' ');
          uid.append(w[i]);
        }
        check.signerName = user_id_name(uid);
        check.signerEmail = user_id_email(uid);
      }
    } else if (k == "VALIDSIG") {
      // gpg ends VALIDSIG with the primary key's fingerprint, so a subkey's signature is shown
      // under its main key, in place of the issuer read from the packet.
      check.fingerprint = std::string(w.back());
      if (w.size() >= 4) {
        if (auto t = parse_i64(w[3])) check.signedAt = *t;
      }
    }
  }
  if (set) {
    check.status = set->first;
    check.reason = set->second;
    return check;
  }
  // Reached when no line reported a failure or a good signature, as with an empty status.
  if (!good) {
    check.status = SignatureStatus::Unverifiable;
    check.reason = SignatureReason::Malformed;
    return check;
  }
  std::optional<std::string> chosen;
  bool trusted = false;
  // Kept in a local because the records are views into it.
  const std::string text = utf8_lossy(listing);
  for (const auto& rec : colon_records(text)) {
    if (rec[0] != "uid" || rec.size() < 10) continue;
    std::string uid = gpg_unescape(rec[9]);
    auto addr = user_id_email(uid);
    if (addr != expected) continue;
    // Full or ultimate validity (f or u) wins over other matches, the last such user id if there
    // are several. Otherwise the first match is kept as untrusted.
    if (rec[1] == "f" || rec[1] == "u") {
      chosen = uid;
      trusted = true;
    } else if (!chosen) {
      chosen = uid;
    }
  }
  // The name and address taken from GOODSIG stay in the check, so a mismatch still shows who
  // signed.
  if (!chosen) {
    check.status = SignatureStatus::Unverifiable;
    check.reason = SignatureReason::AddressMismatch;
    return check;
  }
  check.status = trusted ? SignatureStatus::Verified : SignatureStatus::Unverifiable;
  check.reason = trusted ? SignatureReason::Trusted : SignatureReason::UntrustedKey;
  check.signerName = user_id_name(*chosen);
  check.signerEmail = user_id_email(*chosen);
  return check;
}

}  // namespace kelv::core::mail::openpgp
