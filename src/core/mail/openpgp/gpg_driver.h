// The driver of the `gpg` program: one process per operation, started with
// "--batch --no-tty --no-auto-key-retrieve", status lines on a pipe of their
// own, key choice from colon listings. Every operation blocks while gpg runs:
// call it from the blocking pool (see gpg_async.h), never from the UI thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/openpgp/gpg_process.h"

namespace kelv::core::mail::openpgp {

inline constexpr std::string_view kGpgProgram = "gpg";

// The GnuPG home passed with "--homedir"; none uses gpg's own default
// (GNUPGHOME or ~/.gnupg).
using GpgHome = std::optional<std::filesystem::path>;

struct GpgDecryptOutput {
  std::string plaintext;
  std::string status;          // the status lines of the run
  std::string signer_listing;  // colon listing of the VALIDSIG key, or empty
};

struct GpgVerifyOutput {
  std::string status;
  std::string signer_listing;
};

// Errors are diagnostics (French or system texts); callers show their own
// three-language wrappers. `status` holds the status lines of the run when
// gpg ran, so that callers judge the failure from them and never from text
// a message could have put into gpg's human-readable output.
struct GpgError {
  std::string text;
  std::string status;  // also kept when the run was cut short by its time limit
  bool not_installed = false;
  bool timed_out = false;
};

template <class T>
using GpgResult = std::expected<T, GpgError>;

// How long a decryption or an encryption may run, the wait for the user's
// passphrase included (5 minutes). The setter is for tests.
std::chrono::milliseconds gpg_interactive_limit();
void set_gpg_interactive_limit(std::chrono::milliseconds limit);

// Program arguments common to every run (home, batch mode, no terminal, no
// key fetching). Operation arguments follow.
std::vector<std::string> gpg_command(const GpgHome& home);

std::optional<std::string> gpg_find_key(const GpgHome& home, std::string_view address, bool secret);
inline std::optional<std::string> gpg_find_public_key(const GpgHome& home, std::string_view address) {
  return gpg_find_key(home, address, false);
}
// Empty when gpg cannot be started or the fingerprint is not hex.
std::string gpg_key_listing(const GpgHome& home, std::string_view fingerprint);

GpgResult<GpgDecryptOutput> gpg_decrypt(const GpgHome& home, std::string_view ciphertext);
// The plaintext is streamed to gpg without a copy; the caller wipes it.
GpgResult<std::string> gpg_encrypt(const GpgHome& home, std::string_view plaintext,
                                   const std::vector<std::string>& fingerprints);
GpgResult<GpgVerifyOutput> gpg_verify_detached(const GpgHome& home, std::string_view signed_data,
                                               std::string_view signature);
// Whether the keyring of `home` (gpg's default home when none) holds a key
// or subkey with the 16-digit `key_id`; none when that cannot be told
// (gpg absent, options naming other keyrings or key retrieval). The
// listing is read once per state of the keyring's files.
std::optional<bool> gpg_holds_key_id(const GpgHome& home, std::string_view key_id);

bool gpg_decryption_succeeded(std::string_view status);
std::optional<std::string> gpg_validsig_fingerprint(std::string_view status);
bool gpg_available();

}  // namespace kelv::core::mail::openpgp
