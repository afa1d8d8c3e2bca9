/*
 * Sets up two throwaway gpg homes with keys, and produces the signatures and messages the tests
 * read. Key making, signing, imports and exports go through gpg_in, which records a test failure
 * when a run goes wrong. The constructor's order matters: Rita signs before her revocation is
 * imported, and Bob's key must exist in the stranger's home before it is exported. The destructor
 * stops the background processes while the directory member still exists.
 */
#include "gpg_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/mail/openpgp/gpg_driver.h"
#include "core/mail/openpgp/mime_structure.h"
#include "core/mail/openpgp/packets.h"

namespace kelv::core::mail::openpgp::testing {
namespace {

// gpg warns about a home that others can read, so the mode is narrowed to the owner.
std::string make_home(const std::filesystem::path& p) {
  std::filesystem::create_directories(p);
  ::chmod(p.c_str(), 0700);
  return p.string();
}

// Returns the fingerprint read back from a listing: the first fpr record is the primary key's, as
// subkeys follow it. The uid must therefore be unique in its home.
std::string gen_key(const std::string& home, const std::string& uid, const std::string& algo,
                    const std::string& usage, const std::string& expire, const std::string& faked = {}) {
  std::vector<std::string> args = {"--passphrase", "", "--pinentry-mode", "loopback"};
  if (!faked.empty()) {
    args.push_back("--faked-system-time");
    args.push_back(faked);
  }
  // Options have to precede the command's operands, so the faked time is added first.
  args.insert(args.end(), {"--quick-gen-key", uid, algo, usage, expire});
  gpg_in(home, args);
  auto listing = gpg_in(home, {"--with-colons", "--list-keys", "--", uid}).out;
  for (const auto& rec : colon_records(listing)) {
    if (rec[0] == "fpr" && rec.size() > 9) return std::string(rec[9]);
  }
  ADD_FAILURE() << "no key made for " << uid;
  return {};
}

}  // namespace

GpgRunOutput gpg_in(const std::string& home, std::vector<std::string> args, std::string_view input) {
  GpgRunRequest req;
  req.args = {"--homedir", home, "--batch", "--no-tty"};
  req.args.insert(req.args.end(), args.begin(), args.end());
  req.input = input;
  auto r = run_gpg_process("gpg", req);
  if (!r) {
    ADD_FAILURE() << "gpg did not run: " << r.error().text;
    return {};
  }
  EXPECT_EQ(r->exit_code, 0) << r->err;
  return std::move(*r);
}

std::string sign_detached(const std::string& home, const std::string& fpr, std::string_view data,
                          const std::string& faked_time) {
  std::vector<std::string> args;
  // This assignment replaces the whole list, so it must come before the insert.
  if (!faked_time.empty()) args = {"--faked-system-time", faked_time};
  args.insert(args.end(), {"--local-user", fpr, "--armor", "--detach-sign"});
  return gpg_in(home, args, data).out;
}

std::string multipart_signed(const std::string& from, std::string_view entity, const std::string& signature) {
  std::string m = "From: " + from + "\nSubject: test\nMIME-Version: 1.0\n"
                  "Content-Type: multipart/signed; micalg=pgp-sha256;\n"
                  " protocol=\"application/pgp-signature\"; boundary=\"sig-b\"\n\n"
                  "--sig-b\n";
  m.append(entity);
  // The line feed before the boundary belongs to the delimiter, so the signed part is exactly
  // `entity` with its own last newline.
  m += "\n--sig-b\nContent-Type: application/pgp-signature; name=\"signature.asc\"\n\n";
  m += signature;
  m += "\n--sig-b--\n";
  return m;
}

SecurityContext context_for(const std::string& home) {
  SecurityContext ctx;
  // The home is captured by value, so the context may outlive the argument.
  ctx.openpgp_verifier = [home](std::string_view data, std::string_view sig) {
    return gpg_verify_detached(home, data, sig);
  };
  ctx.now = 0;
  return ctx;
}

GpgWorld::GpgWorld() {
  home = make_home(dir / "home");
  stranger = make_home(dir / "stranger");
  alice = gen_key(home, "Alice <alice@example.org>", "future-default", "default", "never");
  // A one-year key made in January 2020 was still valid for the signature dated June 2020.
  eve = gen_key(home, "Eve <eve@example.org>", "ed25519", "sign", "1y", "20200101T000000!");
  rita = gen_key(home, "Rita <rita@example.org>", "ed25519", "sign", "never");
  bob = gen_key(stranger, "Bob <bob@example.org>", "future-default", "default", "never");
  zed = gen_key(stranger, "Zed <zed@example.org>", "ed25519", "sign", "never");

  const std::string canonical = canonicalize_crlf(kSignedEntity);
  eve_signature = sign_detached(home, eve, canonical, "20200601T000000!");
  rita_signature = sign_detached(home, rita, canonical);

  // Rita's key is revoked with the certificate gpg stored when making it.
  std::ifstream rev(std::filesystem::path(home) / "openpgp-revocs.d" / (rita + ".rev"));
  std::stringstream ss;
  ss << rev.rdbuf();
  std::string cert = ss.str();
  // gpg puts a colon before the armor of a stored revocation to prevent an accidental import;
  // without it the block can be read.
  if (auto at = cert.find(":-----BEGIN"); at != std::string::npos) cert.erase(at, 1);
  gpg_in(home, {"--import"}, cert);

  gpg_in(home, {"--import"}, gpg_in(stranger, {"--export", bob}).out);
}

GpgWorld::~GpgWorld() {
  for (const auto& h : {home, stranger}) {
    GpgRunRequest req;
    req.args = {"--homedir", h, "--kill", "all"};
    (void)run_gpg_process("gpgconf", req);
  }
}

}  // namespace kelv::core::mail::openpgp::testing
