// Verify time of a 1 MB signed message through our driver (message
// recognition, structure split, canonical form, gpg run, status reading)
// beside a direct `gpg --verify` of the same files. The key lives in a
// temporary GnuPG home made here and removed at the end, with its agent.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/recognition.h"
#include "support/bench_print.h"

namespace op = kelv::core::mail::openpgp;
namespace fs = std::filesystem;

namespace {

// Runs one gpg command in the given home and returns its output. Any failure ends the program, so
// callers use the result without a check.
op::GpgRunOutput gpg(const std::string& home, std::vector<std::string> args, std::string_view input = {}) {
  op::GpgRunRequest req;
  req.args = {"--homedir", home, "--batch", "--no-tty"};
  req.args.insert(req.args.end(), args.begin(), args.end());
  req.input = input;
  auto r = op::run_gpg_process("gpg", req);
  // Two failures meet here: a run that gave no result, reported with the driver's error, and a gpg
  // that ended with a non-zero code, reported with its own error output.
  if (!r || r->exit_code != 0) {
    std::fprintf(stderr, "gpg a échoué : %s\n", r ? r->err.c_str() : r.error().text.c_str());
    std::exit(1);
  }
  return std::move(*r);
}

// Calls f once more than it counts: with 20 runs there are 21 calls, and the time of the last 20
// is divided by 20.
template <class F>
double mean_ms(int runs, F&& f) {
  f();  // warm-up: agent start, page cache
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

int main() {
  // A writable array, because mkdtemp puts the real name in place of the X's.
  char templ[] = "/tmp/kelv-bench-openpgp-XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  const fs::path dir = templ;
  const std::string home = (dir / "home").string();
  fs::create_directories(home);
  ::chmod(home.c_str(), 0700);

  // The empty passphrase given through loopback keeps gpg from opening a prompt, which nobody
  // could answer in a batch run.
  gpg(home, {"--passphrase", "", "--pinentry-mode", "loopback", "--quick-gen-key", "Bench <bench@example.org>",
             "ed25519", "sign", "never"});

  // A 1 MB text entity of 76-character lines.
  std::string entity = "Content-Type: text/plain; charset=utf-8\n\n";
  const std::string line(75, 'x');
  while (entity.size() < (1u << 20)) entity += line + "\n";
  // The signature is made over the CRLF form, while the message below carries the entity with bare
  // LF. The driver therefore has to produce the same CRLF bytes itself before the signature can
  // match.
  const std::string canonical = op::canonicalize_crlf(entity);
  const std::string sig = gpg(home, {"--armor", "--detach-sign"}, canonical).out;
  // The line break before a boundary belongs to the boundary, hence the extra one after the
  // entity: its own last newline stays part of the signed bytes.
  const std::string raw = "From: bench@example.org\nContent-Type: multipart/signed; "
                          "protocol=\"application/pgp-signature\"; boundary=\"b\"\n\n--b\n" +
                          entity + "\n--b\nContent-Type: application/pgp-signature\n\n" + sig + "\n--b--\n";
  {
    // Both streams are temporaries, closed at the end of their statements, so the files are
    // complete before gpg reads them.
    std::ofstream(dir / "data") << canonical;
    std::ofstream(dir / "data.asc") << sig;
  }

  const op::SecurityContext ctx = [&] {
    op::SecurityContext c;
    // Ties the analysis to the temporary home, the one that holds the bench key.
    c.openpgp_verifier = [home](std::string_view d, std::string_view s) {
      return op::gpg_verify_detached(home, d, s);
    };
    return c;
  }();
  bool ok = true;
  const double ours = mean_ms(20, [&] {
    auto a = op::analyse_security(raw, std::string("bench@example.org"), ctx);
    // Once false it stays false, so a single run that does not end in Verified, the warm-up
    // included, fails the bench.
    ok = ok && a.security && a.security->signature &&
         a.security->signature->status == op::SignatureStatus::Verified;
  });
  const std::string data_path = (dir / "data").string(), sig_path = (dir / "data.asc").string();
  const double direct = mean_ms(20, [&] {
    // Needs no check of its own: gpg ends with a non-zero code on a bad signature, and the helper
    // then stops the program.
    gpg(home, {"--verify", sig_path, data_path});
  });
  kelv::bench::print("openpgp_verify_1mb_driver", ours, "ms");
  kelv::bench::print("openpgp_verify_1mb_gpg_direct", direct, "ms");

  // The agent gpg started works out of this home, so it is stopped before the folder is removed.
  op::GpgRunRequest kill;
  kill.args = {"--homedir", home, "--kill", "all"};
  (void)op::run_gpg_process("gpgconf", kill);
  std::error_code ec;
  fs::remove_all(dir, ec);
  // Judged only after the cleanup, so a refused signature does not leave the temporary home
  // behind.
  if (!ok) {
    std::fprintf(stderr, "vérification refusée\n");
    return 1;
  }
  return 0;
}
