/*
 * Runs gpg to list, import and decrypt, and turns its machine-readable output into key and
 * signature records. Arguments go through run, which adds the common options and the status pipe,
 * or straight to run_exact when the caller supplies its own; both end in run_gpg_process. Colon
 * listings pass through parse_key_listing, which relies on the record order pub, fpr, uid, sub,
 * fpr. An import takes the fingerprint from the status lines and then lists the keyring again to
 * describe the key. No state is kept between calls, and each call blocks until gpg ends or its
 * limit passes.
 */
#include "core/mail/openpgp/gpg_keyring.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/signature_result.h"
#include "base/text/parsing_steps.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::openpgp::transfer {
namespace {

// Applies to each run started here, including the time a user takes to enter a passphrase;
// set_gpg_interactive_limit does not change it.
constexpr std::chrono::seconds kTimeout{300};

base::texts::CodedText start_failed(std::string_view why) { return base::texts::coded(base::texts::CoreText::Openpgp_failed_to_run_gpg, why); }

base::texts::CodedText gpg_error(std::string_view err) {
  return base::texts::coded(base::texts::CoreText::Openpgp_gpg_error, utf8_lossy(err));
}

// The three failures of starting, feeding and waiting for gpg.
base::texts::CodedText run_failure(const GpgRunError& e) {
  // The time limit and oversized output leave the switch and share the waiting text below. Only
  // the error text is carried on; status lines saved from a timed-out run are dropped here.
  switch (e.kind) {
    case GpgRunFailure::NotInstalled:
    case GpgRunFailure::StartFailed:
      return start_failed(e.text);
    case GpgRunFailure::Io:
      return base::texts::coded(base::texts::CoreText::Openpgp_failed_to_write_to_gpg_stdin, e.text);
    case GpgRunFailure::TimedOut:
    case GpgRunFailure::OutputTooLarge:
      break;
  }
  return base::texts::coded(base::texts::CoreText::Openpgp_failed_to_wait_for_gpg, e.text);
}

// gpg with exactly `args` (after the home folder, when one is given).
std::expected<GpgRunOutput, base::texts::CodedText> run_exact(const GpgHome& home, const std::vector<std::string>& args,
                                                        std::string_view input) {
  GpgRunRequest req;
  if (home) {
    req.args.emplace_back("--homedir");
    req.args.emplace_back(home->string());
  }
  req.args.insert(req.args.end(), args.begin(), args.end());
  req.input = input;
  req.limits.timeout = kTimeout;
  auto r = run_gpg_process(kGpgProgram, req);
  // Only a failure to run gpg is an error at this level. A non-zero exit code comes back as a
  // normal result, so callers must check exit_code themselves.
  if (!r) return std::unexpected(run_failure(r.error()));
  return std::move(*r);
}

std::expected<GpgRunOutput, base::texts::CodedText> run(const GpgHome& home, const std::vector<std::string>& args,
                                                  std::string_view input) {
  // The home is left out here because run_exact puts it in front; passing it in both places would
  // give "--homedir" twice.
  std::vector<std::string> all = gpg_command(std::nullopt);
  all.emplace_back("--status-fd");
  // The number must be the descriptor on which the process runner places the status pipe in the
  // child, otherwise the status text stays empty.
  all.emplace_back(std::to_string(kStatusFd));
  all.insert(all.end(), args.begin(), args.end());
  return run_exact(home, all, input);
}

// Records may end early, so a missing field reads as empty instead of running past the vector.
std::string_view field(const std::vector<std::string_view>& rec, std::size_t i) {
  return i < rec.size() ? rec[i] : std::string_view();
}

std::optional<std::string> non_empty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

}  // namespace

// Takes an algorithm number or one of two curve names. Only RSA uses the length: "1" with "4096"
// gives "RSA-4096", while an unlisted "99" gives "Algo(99)".
std::string gpg_algorithm_label(std::string_view algo, std::string_view length) {
  if (algo == "1") return length.empty() ? "RSA" : "RSA-" + std::string(length);
  if (algo == "16") return "Elgamal";
  if (algo == "17") return "DSA";
  if (algo == "18") return "ECDH";
  if (algo == "19") return "ECDSA";
  if (algo == "22") return "EdDSA";
  if (algo == "cv25519") return "Cv25519";
  if (algo == "ed25519") return "Ed25519";
  return fmt::format("Algo({})", algo);
}

std::string gpg_validity_word(std::string_view f) {
  if (f.size() != 1) return "unknown";
  switch (f[0]) {
    case 'e': return "expired";
    case 'f': return "full";
    case 'm': return "marginal";
    case 'n': return "never";
    case 'r': return "revoked";
    case 'u': return "ultimate";
    case 'd': return "disabled";
    default: return "unknown";
  }
}

// Either letter case counts and each word appears at most once, in this fixed order: "scESC" gives
// sign, encrypt, certify. Other letters are ignored.
std::vector<std::string> gpg_capabilities(std::string_view f) {
  std::vector<std::string> out;
  auto has = [&](char a, char b) {
    return f.find(a) != std::string_view::npos || f.find(b) != std::string_view::npos;
  };
  if (has('s', 'S')) out.emplace_back("sign");
  if (has('e', 'E')) out.emplace_back("encrypt");
  if (has('c', 'C')) out.emplace_back("certify");
  if (has('a', 'A')) out.emplace_back("authenticate");
  return out;
}

std::optional<std::string> rfc3339_utc_text(std::int64_t s) {
  // 0000-01-01 and 9999-12-31T23:59:59 in seconds since 1970.
  if (s < -62167219200LL || s > 253402300799LL) return std::nullopt;
  // Rounds down, not towards zero, so that the seconds of the day stay in 0..86399: s = -1 gives
  // day -1 and second 86399, which is 23:59:59.
  std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  std::int64_t secs = s - days * 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  std::int64_t z = days + 719468;
  // Years are counted from 1 March so that a leap day falls at the end. 146097 is the days in 400
  // years. For 1970-01-01, z = 719468 gives era 4, doe 135080, yoe 369, doy 306, mp 10, hence day
  // 1 of month 1.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February still belong to the year that began the previous March; in the example
  // above 1969 becomes 1970.
  if (m <= 2) ++y;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", y, m, d, secs / 3600, (secs / 60) % 60,
                     secs % 60);
}

std::optional<std::string> rfc3339_utc_text(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  // Flooring keeps the remainder non-negative before 1970: a quarter second before the epoch
  // becomes second -1 plus 750000000 ns, ending in "23:59:59.750".
  const auto whole = floor<seconds>(instant);
  const std::int64_t ns = duration_cast<nanoseconds>(instant - whole).count();
  auto out = rfc3339_utc_text(static_cast<std::int64_t>(whole.time_since_epoch().count()));
  if (!out || ns == 0) return out;
  // The zero padding matters because the string is cut from the right: 5 ms is "005000000" and
  // becomes "005".
  std::string fraction = fmt::format("{:09}", ns);
  if (ns % 1'000'000 == 0) fraction.resize(3);
  else if (ns % 1'000 == 0) fraction.resize(6);
  // The offset "+00:00" is six characters long, so the fraction lands between the seconds and the
  // offset.
  out->insert(out->size() - 6, "." + fraction);
  return out;
}

std::optional<std::string> gpg_time_text(std::string_view f) {
  // Zero stands for no date; without this test it would be shown as 1970-01-01.
  if (f == "0") return std::nullopt;
  auto v = parse_i64(f);
  if (!v) return std::nullopt;
  return rfc3339_utc_text(*v);
}

// "Name (work) <mail>" gives name "Name", comment "work" and email "mail". Empty parts become
// none, and the whole text is kept in any case.
GpgUserId split_user_id(std::string_view text) {
  GpgUserId u;
  u.text = std::string(text);
  std::string_view before = text;
  if (auto lt = text.find('<'); lt != std::string_view::npos) {
    before = text.substr(0, lt);
    auto gt = text.find('>', lt + 1);
    // Without a closing '>' there is no email, yet the name still stops at '<'.
    if (gt != std::string_view::npos) u.email = non_empty(text.substr(lt + 1, gt - lt - 1));
  }
  before = trim(before);
  std::string_view name = before;
  if (auto open = before.find('('); open != std::string_view::npos) {
    auto close = before.find(')', open + 1);
    // An unclosed '(' stays part of the name. Text between ')' and '<' goes into neither name nor
    // comment.
    if (close != std::string_view::npos) {
      u.comment = non_empty(before.substr(open + 1, close - open - 1));
      name = trim(before.substr(0, open));
    }
  }
  u.name = non_empty(name);
  return u;
}

// Keeps one open key and one open subkey while walking the records; a new pub or sub record closes
// what was open before it.
std::vector<GpgKey> parse_key_listing(std::string_view listing, const std::vector<std::string>& secret) {
  std::vector<GpgKey> keys;
  std::optional<GpgKey> key;
  std::optional<GpgSubkey> sub;
  auto close_sub = [&] {
    if (key && sub) key->subkeys.push_back(std::move(*sub));
    // Moving out of an optional leaves it engaged, so without the reset the same subkey would be
    // added again, emptied.
    sub.reset();
  };
  auto close_key = [&] {
    // The open subkey must be attached before its key is moved into the list.
    close_sub();
    if (key) keys.push_back(std::move(*key));
    key.reset();
  };
  // The records hold views into this string, so it must outlive the loop.
  const std::string text = utf8_lossy(listing);
  for (const auto& rec : colon_records(text)) {
    const std::string_view type = rec[0];
    if (type.size() != 3) continue;
    const std::string algorithm =
        rec.size() < 4 ? std::string("Unknown") : gpg_algorithm_label(field(rec, 3), field(rec, 2));
    if (type == "pub") {
      close_key();
      key.emplace();
      key->validity = gpg_validity_word(field(rec, 1));
      key->algorithm = algorithm;
      key->created = gpg_time_text(field(rec, 5));
      key->expires = gpg_time_text(field(rec, 6));
      key->capabilities = gpg_capabilities(field(rec, 11));
    } else if (type == "sub") {
      close_sub();
      sub.emplace();
      sub->algorithm = algorithm;
      sub->created = gpg_time_text(field(rec, 5));
      sub->expires = gpg_time_text(field(rec, 6));
      sub->capabilities = gpg_capabilities(field(rec, 11));
    } else if (type == "fpr") {
      const std::string fpr(field(rec, 9));
      // A fingerprint belongs to the latest record that lacks one: the open subkey first,
      // otherwise the key. Only the primary fingerprint decides has_secret, by exact text match.
      if (sub && sub->fingerprint.empty()) {
        sub->fingerprint = fpr;
      } else if (key && key->fingerprint.empty()) {
        key->fingerprint = fpr;
        key->has_secret = std::find(secret.begin(), secret.end(), fpr) != secret.end();
      }
    } else if (type == "uid") {
      // Unescaping comes after the split into fields, so an escaped colon in a user id cannot
      // shift the fields.
      if (key) key->user_ids.push_back(split_user_id(gpg_unescape(field(rec, 9))));
    }
  }
  // No pub record follows the last key, so it is closed here.
  close_key();
  return keys;
}

std::expected<std::string, base::texts::CodedText> run_gpg_with_input(const GpgHome& home, const std::vector<std::string>& args,
                                                                std::string_view input) {
  auto r = run(home, args, input);
  if (!r) return std::unexpected(r.error());
  // Strict, unlike run_gpg: a non-zero exit fails even when there is output. On success the output
  // bytes are returned unchanged.
  if (r->exit_code != 0) return std::unexpected(gpg_error(r->err));
  return std::move(r->out);
}

std::expected<std::string, base::texts::CodedText> run_gpg(const GpgHome& home, const std::vector<std::string>& args) {
  auto r = run(home, args, {});
  if (!r) return std::unexpected(r.error());
  // A non-zero exit is tolerated when something was printed, so the returned text may come from a
  // run that reported an error.
  if (r->exit_code != 0 && r->out.empty()) return std::unexpected(gpg_error(r->err));
  return utf8_lossy(r->out);
}

std::expected<std::vector<GpgKey>, base::texts::CodedText> gpg_list_keys(const GpgHome& home) {
  auto pub = run_gpg(home, {"--list-keys", "--with-colons", "--with-fingerprint"});
  if (!pub) return std::unexpected(pub.error());
  auto sec = run_gpg(home, {"--list-secret-keys", "--with-colons", "--with-fingerprint"});
  if (!sec) return std::unexpected(sec.error());
  return parse_key_listing(*pub, base::text::colon_listing_fingerprints(*sec));
}

std::expected<GpgKey, base::texts::CodedText> gpg_import_key(const GpgHome& home, std::string_view key_bytes) {
  auto r = run(home, {"--import"}, key_bytes);
  if (!r) return std::unexpected(r.error());
  if (r->exit_code != 0) return std::unexpected(gpg_error(r->err));
  std::optional<std::string> fpr;
  const std::string status = utf8_lossy(r->status);
  for (const auto& w : status_lines(status)) {
    if (w[0] == "IMPORT_OK") {
      // The fingerprint is the last word of the line. Only the first imported key is described,
      // even if the input held several.
      fpr = std::string(w.back());
      break;
    }
  }
  // gpg can exit with zero without having reported a key, so the exit code does not settle it.
  if (!fpr) {
    return std::unexpected(base::texts::CodedText(base::texts::CoreText::Openpgp_no_key_was_imported));
  }
  auto keys = gpg_list_keys(home);
  if (!keys) return std::unexpected(keys.error());
  for (auto& k : *keys) {
    if (k.fingerprint == *fpr) return std::move(k);
  }
  return std::unexpected(base::texts::coded(base::texts::CoreText::Openpgp_imported_key_not_found_in_keyring, *fpr));
}

std::expected<GpgDecryption, base::texts::CodedText> gpg_decrypt(const GpgHome& home, std::string_view encrypted) {
  // Passes its full option list itself, so the common arguments from gpg_command are not added.
  auto r = run_exact(home,
                     {"--batch", "--yes", "--no-auto-key-retrieve", "--decrypt", "--status-fd", std::to_string(kStatusFd)},
                     encrypted);
  if (!r) return std::unexpected(r.error());
  const std::string status = utf8_lossy(r->status);
  // A zero exit alone is not enough: content whose integrity check failed or
  // that carried none is refused like in the message path.
  if (r->exit_code != 0 || !gpg_decryption_succeeded(status)) {
    // gpg may have written part of the plaintext before failing; it is wiped and never returned.
    wipe(r->out);
    return std::unexpected(base::texts::coded(base::texts::CoreText::Openpgp_decryption_failed_2, utf8_lossy(r->err)));
  }
  GpgDecryption out;
  out.plaintext = std::move(r->out);
  std::optional<std::string> uid, fpr;
  bool good = false;
  std::string trust = "unknown";
  for (const auto& w : status_lines(status)) {
    const auto k = w[0];
    auto user_id = [&]() -> std::optional<std::string> {
      // Words 0 and 1 are the keyword and the key id; the user id starts at word 2 and is joined
      // again with spaces.
      if (w.size() < 3) return std::nullopt;
      std::string u;
      for (std::size_t i = 2; i < w.size(); ++i) {
        if (i > 2) u.push_back(' ');
        u.append(w[i]);
      }
      return u;
    };
    if (k == "GOODSIG") {
      good = true;
      if (auto u = user_id()) uid = u;
    } else if (k == "BADSIG") {
      good = false;
      if (auto u = user_id()) uid = u;
    } else if (k == "VALIDSIG" && w.size() >= 2) {
      fpr = std::string(w[1]);
    } else if (k == "TRUST_ULTIMATE") {
      trust = "ultimate";
    } else if (k == "TRUST_FULLY") {
      trust = "full";
    } else if (k == "TRUST_MARGINAL") {
      trust = "marginal";
    } else if (k == "TRUST_NEVER") {
      trust = "never";
    } else if (k == "TRUST_UNDEFINED") {
      trust = "undefined";
    }
  }
  // Without a VALIDSIG line the result has no signature, whatever else was collected. With
  // VALIDSIG but no GOODSIG, the facts are returned with good false.
  if (fpr) out.signature = GpgSignatureFacts{*fpr, trust, uid, good};
  return out;
}

}  // namespace kelv::core::mail::openpgp::transfer
