// Verify and decrypt time of a 1 MB S/MIME message, ours beside the openssl
// command on the same files (the command's figure includes its process start).
// Prints one "name value unit" line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/mail/security/smime_decrypt.h"
#include "core/mail/security/smime_verify.h"
#include "core/mail/security/smime_write.h"
#include "pki.h"
#include "support/bench_print.h"

using namespace kelv::core::mail::security;
using namespace kelv::test::pki;

namespace {

// Written in binary so that msg.txt holds exactly the bytes that were signed; a changed line end
// would break the openssl verification.
void save(const std::filesystem::path& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main() {
  // mkdtemp replaces the six X characters in place, so this must be a writable array and dir is
  // taken from it afterwards.
  char tmpl[] = "/tmp/bench_smime.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::filesystem::path dir = tmpl;

  const Ca ca;
  const Issued alice = ca.leaf(rsa_key(2048), "alice@example.org");
  // The test root is the only anchor here, and ca.pem gives openssl the same one.
  const TrustAnchors anchors = TrustAnchors::from_der({ca.root.cert});
  std::string message = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  while (message.size() < 1024 * 1024) message += "QmVuY2ggZGUgbGEgc2lnbmF0dXJlIFMvTUlNRSwgdW4gbWVnYW9jdGV0IGRlIHRleHRlLg==\r\n";
  // The signed bytes are those of message, so it must stay unchanged while body is in use.
  const ByteView body = as_bytes(message);

  // The signature is detached: verification gets the body separately, here as an argument and in
  // the openssl command through -content.
  auto sig = build_signed_data(body, identity(alice), now());
  auto env = build_enveloped_data(body, {alice.cert});
  if (!sig || !env) return 1;
  save(dir / "msg.txt", message);
  save(dir / "sig.der", as_text(*sig));
  save(dir / "env.der", as_text(*env));
  save(dir / "ca.pem", cert_pem(ca.root.cert));
  save(dir / "alice.pem", cert_pem(alice.cert));
  save(dir / "alice.key", key_pem(alice));

  const int runs = 9;
  const double sign = kelv::bench::median_ms(runs, [&] { return build_signed_data(body, identity(alice), now()).has_value(); });
  // A run counts as successful only with the status Verified, not merely because the call
  // returned.
  const double verify = kelv::bench::median_ms(runs, [&] {
    return verify_smime_signature(body, *sig, "alice@example.org", anchors, now()).status == SignatureStatus::Verified;
  });
  const double encrypt = kelv::bench::median_ms(runs, [&] { return build_enveloped_data(body, {alice.cert}).has_value(); });
  // Built outside the timed call, so decryption is measured without making the identity. The
  // signing figure, by contrast, includes it in each run.
  const std::vector<SmimeIdentity> ids{identity(alice)};
  const double decrypt = kelv::bench::median_ms(runs, [&] { return decrypt_smime(*env, ids).has_value(); });

  const std::string cd = "cd '" + dir.string() + "' && ";
  // -binary stops openssl from converting line ends before hashing. The content goes to -out, so
  // only the error stream needs redirecting.
  const double ossl_verify = kelv::bench::median_ms(runs, [&] {
    return std::system((cd + "openssl cms -verify -binary -purpose smimesign -inform DER -in sig.der -content msg.txt "
                             "-CAfile ca.pem -out /dev/null 2>/dev/null")
                           .c_str()) == 0;
  });
  const double ossl_decrypt = kelv::bench::median_ms(runs, [&] {
    return std::system((cd + "openssl cms -decrypt -binary -inform DER -in env.der -recip alice.pem -inkey alice.key "
                             "-out /dev/null 2>/dev/null")
                           .c_str()) == 0;
  });
  // Nearly pure start cost, shell included, to set against the other openssl figures: a verify of
  // 12 ms with a start of 5 ms leaves about 7 ms of work.
  const double ossl_start = kelv::bench::median_ms(runs, [&] { return std::system("openssl version >/dev/null 2>&1") == 0; });

  std::printf("smime_sign_1mb %.2f ms\n", sign);
  std::printf("smime_verify_1mb %.2f ms\n", verify);
  std::printf("openssl_cms_verify_1mb %.2f ms\n", ossl_verify);
  std::printf("smime_encrypt_1mb %.2f ms\n", encrypt);
  std::printf("smime_decrypt_1mb %.2f ms\n", decrypt);
  std::printf("openssl_cms_decrypt_1mb %.2f ms\n", ossl_decrypt);
  std::printf("openssl_process_start %.2f ms\n", ossl_start);
  // Removed only now, because the timed openssl commands read these files up to their last run.
  std::filesystem::remove_all(dir);
  return 0;
}
