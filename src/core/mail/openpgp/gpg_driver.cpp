/*
 * Runs the gpg program for key lookup, decryption, encryption and signature checks, and reads the
 * outcome from its machine-readable output. Each operation starts from gpg_command, adds its own
 * options and limits, and hands the request to run_gpg_process. Decryption and verification judge
 * or return the status lines, then list the signer's key in a second run when there is a VALIDSIG
 * line. gpg_holds_key_id is the one lookup with a cache: it keeps the key ids of each gpg
 * directory until the files there change. That cache, behind a mutex, and the atomic prompt limit
 * are the only shared state.
 */
#include "core/mail/openpgp/gpg_driver.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/signature_result.h"

namespace kelv::core::mail::openpgp {
namespace {

// Decryption and encryption may wait for the user's passphrase through the
// agent's prompt; the other runs are quick.
constexpr std::chrono::milliseconds kInteractiveTimeout{std::chrono::seconds(300)};
constexpr std::chrono::seconds kQuickTimeout{60};
// Atomic because the limit may be set on one thread while a job on another reads it. A run that
// has already started keeps the limit it read.
std::atomic<std::chrono::milliseconds::rep> g_interactive_limit_ms{kInteractiveTimeout.count()};

GpgError run_error(const GpgRunError& e) {
  return GpgError{e.text, utf8_lossy(e.status), e.kind == GpgRunFailure::NotInstalled,
                  e.kind == GpgRunFailure::TimedOut};
}

// Status lines get a descriptor of their own, so they mix neither with the plaintext on stdout nor
// with the messages on stderr. The operation comes last, and callers may append its arguments.
std::vector<std::string> with_status(const GpgHome& home, std::initializer_list<std::string_view> op) {
  auto args = gpg_command(home);
  args.emplace_back("--status-fd");
  args.emplace_back(std::to_string(kStatusFd));
  for (auto a : op) args.emplace_back(a);
  return args;
}

// gpg's human-readable lines joined by blanks (status lines dropped).
std::string human_lines(std::string_view err) {
  std::string out;
  std::size_t pos = 0;
  while (pos < err.size()) {
    std::size_t nl = err.find('\n', pos);
    std::string_view piece = err.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? err.size() : nl + 1;
    // For example "gpg: a", "[GNUPG:] B" and "gpg: c" on three lines become "gpg: a gpg: c".
    if (piece.starts_with("[GNUPG:]")) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return utf8_lossy(out);
}

bool has_status(std::string_view status, std::string_view keyword) {
  for (const auto& w : status_lines(status)) {
    if (w[0] == keyword) return true;
  }
  return false;
}

}  // namespace

std::chrono::milliseconds gpg_interactive_limit() { return std::chrono::milliseconds(g_interactive_limit_ms.load()); }
void set_gpg_interactive_limit(std::chrono::milliseconds limit) { g_interactive_limit_ms = limit.count(); }

std::vector<std::string> gpg_command(const GpgHome& home) {
  std::vector<std::string> args;
  // Without a home gpg picks its own directory, from GNUPGHOME or the default; gpg_holds_key_id
  // repeats that choice.
  if (home) {
    args.emplace_back("--homedir");
    args.emplace_back(home->string());
  }
  args.emplace_back("--batch");
  args.emplace_back("--no-tty");
  // Keeps gpg from fetching a missing signer's key over the network just because a mail was
  // opened.
  args.emplace_back("--no-auto-key-retrieve");
  return args;
}

std::optional<std::string> gpg_find_key(const GpgHome& home, std::string_view address, bool secret) {
  const std::string addr = ascii_lower(trim(address));
  // The address goes between "<" and ">" below, which asks gpg for an exact address match. A
  // bracket or line break inside it would change what is searched for.
  if (addr.empty() || addr.find_first_of("<>\r\n") != std::string::npos) return std::nullopt;
  GpgRunRequest req;
  req.args = gpg_command(home);
  req.args.emplace_back("--with-colons");
  req.args.emplace_back(secret ? "--list-secret-keys" : "--list-keys");
  req.args.emplace_back("--");
  req.args.push_back("<" + addr + ">");
  req.keep_stderr = false;
  req.limits.timeout = kQuickTimeout;
  req.limits.max_stdout = std::size_t{16} << 20;
  auto run = run_gpg_process(kGpgProgram, req);
  // A gpg that fails to run looks the same to the caller as a key that was not found.
  if (!run) return std::nullopt;
  return choose_key_from_listing(run->out, addr, secret);
}

std::string gpg_key_listing(const GpgHome& home, std::string_view fingerprint) {
  // Hex digits alone can be neither an option nor part of a name, so this argument needs no "--"
  // before it. Every failure gives an empty listing.
  if (fingerprint.empty() || !is_hex(fingerprint)) return {};
  GpgRunRequest req;
  req.args = gpg_command(home);
  req.args.emplace_back("--with-colons");
  req.args.emplace_back("--list-keys");
  req.args.emplace_back(fingerprint);
  req.limits.timeout = kQuickTimeout;
  req.limits.max_stdout = std::size_t{16} << 20;
  auto run = run_gpg_process(kGpgProgram, req);
  if (!run) return {};
  return utf8_lossy(run->out);
}

GpgResult<GpgDecryptOutput> gpg_decrypt(const GpgHome& home, std::string_view ciphertext) {
  GpgRunRequest req;
  req.args = with_status(home, {"--decrypt"});
  req.input = ciphertext;
  req.limits.timeout = gpg_interactive_limit();
  auto run = run_gpg_process(kGpgProgram, req);
  if (!run) return std::unexpected(run_error(run.error()));
  std::string status = utf8_lossy(run->status);
  if (!gpg_decryption_succeeded(status)) {
    // gpg can write plaintext before it finds that the message was altered, so output from a
    // refused run is wiped and never handed on.
    wipe(run->out);
    return std::unexpected(GpgError{human_lines(run->err), std::move(status), false, false});
  }
  GpgDecryptOutput out;
  if (auto fpr = gpg_validsig_fingerprint(status)) out.signer_listing = gpg_key_listing(home, *fpr);
  out.plaintext = std::move(run->out);
  out.status = std::move(status);
  return out;
}

GpgResult<std::string> gpg_encrypt(const GpgHome& home, std::string_view plaintext,
                                   const std::vector<std::string>& fingerprints) {
  if (fingerprints.empty()) return std::unexpected(GpgError{"aucun destinataire", {}, false, false});
  for (const auto& f : fingerprints) {
    // Checked for each recipient before gpg starts: a name or address here could select a key
    // other than the one chosen.
    if (f.empty() || !is_hex(f)) return std::unexpected(GpgError{"empreinte invalide", {}, false, false});
  }
  GpgRunRequest req;
  // The trust model is set because a batch run would otherwise refuse keys that the user has not
  // certified. Choosing the right key is therefore up to the caller.
  req.args = with_status(home, {"--trust-model", "always", "--armor", "--encrypt"});
  for (const auto& f : fingerprints) {
    req.args.emplace_back("--recipient");
    req.args.push_back(f);
  }
  req.input = plaintext;
  req.limits.timeout = gpg_interactive_limit();
  auto run = run_gpg_process(kGpgProgram, req);
  if (!run) return std::unexpected(run_error(run.error()));
  std::string status = utf8_lossy(run->status);
  // The exit code, the status and the armor line must all agree before the output counts as an
  // encrypted message. The armor line is 27 characters long.
  if (run->exit_code == 0 && has_status(status, "END_ENCRYPTION") && run->out.size() >= 27 &&
      run->out.starts_with("-----BEGIN PGP MESSAGE-----")) {
    return std::move(run->out);
  }
  return std::unexpected(GpgError{human_lines(run->err), std::move(status), false, false});
}

GpgResult<GpgVerifyOutput> gpg_verify_detached(const GpgHome& home, std::string_view signed_data,
                                               std::string_view signature) {
  // The signature reaches gpg on a second pipe ("-&4"), so nothing is ever
  // written to the temporary directory and nothing can be left there.
  GpgRunRequest req;
  req.args = gpg_command(home);
  // Without this option gpg would take "-&4" for a file name. The "--" further down is needed as
  // well, since that argument begins with a dash.
  req.args.emplace_back("--enable-special-filenames");
  req.args.emplace_back("--status-fd");
  req.args.emplace_back(std::to_string(kStatusFd));
  req.args.emplace_back("--verify");
  req.args.emplace_back("--");
  // The order matters to gpg: first the signature, then the signed data, here "-" for stdin.
  req.args.push_back("-&" + std::to_string(kExtraInputFd));
  req.args.emplace_back("-");
  req.input = signed_data;
  req.extra_input = signature;
  req.keep_stderr = false;
  req.limits.timeout = kQuickTimeout;
  req.limits.max_stdout = std::size_t{1} << 20;
  auto run = run_gpg_process(kGpgProgram, req);
  if (!run) return std::unexpected(run_error(run.error()));
  // A bad signature is no error at this level: the verdict is in the status, which the caller must
  // read. Only a run that failed gives an error.
  GpgVerifyOutput out;
  out.status = utf8_lossy(run->status);
  if (auto fpr = gpg_validsig_fingerprint(out.status)) out.signer_listing = gpg_key_listing(home, *fpr);
  return out;
}

// One sign of failure outweighs DECRYPTION_OKAY wherever it stands, and a status with neither is
// no success.
bool gpg_decryption_succeeded(std::string_view status) {
  bool ok = false;
  for (const auto& w : status_lines(status)) {
    const auto k = w[0];
    if (k == "BADMDC" || k == "DECRYPTION_FAILED") return false;
    // The first value is the MDC method and the third the AEAD algorithm. "DECRYPTION_INFO 0 9"
    // has neither and is refused; "DECRYPTION_INFO 0 9 2" passes on its AEAD.
    if (k == "DECRYPTION_INFO" && w.size() >= 2 && w[1] == "0" && (w.size() < 4 || w[3] == "0")) return false;
    if (k == "DECRYPTION_OKAY") ok = true;
  }
  return ok;
}

std::optional<std::string> gpg_validsig_fingerprint(std::string_view status) {
  for (const auto& w : status_lines(status)) {
    if (w[0] != "VALIDSIG") continue;
    // The last word of VALIDSIG is the primary key's fingerprint, even when a subkey signed. The
    // first such line decides; if its last word does not fit, later ones are not tried.
    std::string_view last = w.back();
    if (last.size() >= 32 && is_hex(last)) return std::string(last);
    return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// What the files gpg reads its keys and options from look like now: a
// change to any of them (a key imported, deleted or changed, another
// option) gives another stamp.
std::string keyring_stamp(const std::filesystem::path& home) {
  std::string stamp;
  for (const char* name : {"pubring.kbx", "pubring.gpg", "trustdb.gpg", "gpg.conf", "common.conf",
                           "public-keys.d/pubring.db", "public-keys.d/pubring.db-wal"}) {
    struct stat st{};
    if (::stat((home / name).c_str(), &st) != 0) {
      // A missing file leaves its own mark, so creating it later changes the stamp. It also means
      // a stamp is never empty, which lets an empty one stand for "not kept" in KeyIds.
      stamp += "-;";
      continue;
    }
    // The inode shows a file replaced by renaming, and the change time shows an edit whose
    // modification time was set back.
    stamp += std::to_string(st.st_ino) + ',' + std::to_string(st.st_size) + ',' + std::to_string(st.st_mtim.tv_sec) +
             '.' + std::to_string(st.st_mtim.tv_nsec) + ',' + std::to_string(st.st_ctim.tv_sec) + '.' +
             std::to_string(st.st_ctim.tv_nsec) + ';';
  }
  return stamp;
}

// An options file that names other keyrings (whose changes the stamp would
// not see) or anything about keys' retrieval.
bool options_name_other_keys(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return false;
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text = ascii_lower(read);
  // A plain text search, so a mention in a comment counts too. That only costs an answer:
  // gpg_holds_key_id then says it cannot tell.
  return text.find("keyring") != std::string::npos || text.find("key-retrieve") != std::string::npos ||
         text.find("keyboxd") != std::string::npos;
}

std::string upper_hex(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

struct KeyIds {
  std::string stamp;
  std::set<std::string> ids;
};

// Held while gpg lists the keys, so callers that arrive together share one listing but may wait as
// long as that run takes.
std::mutex g_key_ids_mutex;
std::map<std::string, KeyIds> g_key_ids;

}  // namespace

// No value means "cannot tell", which callers must keep apart from false, "not in the keyring".
// The id must be exactly 16 hex digits, in either case.
std::optional<bool> gpg_holds_key_id(const GpgHome& home, std::string_view key_id) {
  std::filesystem::path dir;
  if (home) {
    dir = *home;
  } else if (const char* env = std::getenv("GNUPGHOME"); env && *env) {
    dir = env;
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    dir = std::filesystem::path(user) / ".gnupg";
  } else {
    return std::nullopt;
  }
  if (key_id.size() != 16 || !is_hex(key_id)) return std::nullopt;
  if (options_name_other_keys(dir / "gpg.conf") || options_name_other_keys(dir / "common.conf")) return std::nullopt;
  std::lock_guard lock(g_key_ids_mutex);
  const std::string stamp = keyring_stamp(dir);
  // This creates an empty entry for a new directory. If the listing fails the entry is erased, and
  // the reference must not be used after that.
  auto& known = g_key_ids[dir.string()];
  if (known.stamp.empty() || known.stamp != stamp) {
    GpgRunRequest req;
    req.args = gpg_command(home);
    req.args.emplace_back("--with-colons");
    req.args.emplace_back("--list-keys");
    req.limits.timeout = kQuickTimeout;
    req.limits.max_stdout = std::size_t{64} << 20;
    auto run = run_gpg_process(kGpgProgram, req);
    if (!run) {
      g_key_ids.erase(dir.string());
      return std::nullopt;
    }
    KeyIds fresh;
    // Files that changed while the listing ran (or that the listing made)
    // leave it unkept: the next check lists again.
    if (keyring_stamp(dir) == stamp) fresh.stamp = stamp;
    const std::string text = utf8_lossy(run->out);
    for (const auto& rec : colon_records(text)) {
      if ((rec[0] == "pub" || rec[0] == "sub") && rec.size() > 4 && rec[4].size() == 16)
        fresh.ids.insert(upper_hex(rec[4]));
      // The key id is the end of the fingerprint: of 40 digits, those from index 24 on are taken.
      if (rec[0] == "fpr" && rec.size() > 9 && rec[9].size() >= 16)
        fresh.ids.insert(upper_hex(rec[9].substr(rec[9].size() - 16)));
    }
    known = std::move(fresh);
  }
  // Ids from a listing that was not kept still answer this one call.
  return known.ids.contains(upper_hex(key_id));
}

bool gpg_available() { return gpg_program_starts(kGpgProgram); }

}  // namespace kelv::core::mail::openpgp
