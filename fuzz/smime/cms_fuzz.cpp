// Entry for the CMS readers: SignedData reading and verification, enveloped
// messages and their decryption with the seed identity.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/mail/security/signed_data.h"
#include "core/mail/security/smime_decrypt.h"
#include "core/mail/security/smime_verify.h"

using namespace kelv::core::mail::security;

namespace {
std::vector<SmimeIdentity> g_identities;
TrustAnchors* g_anchors = nullptr;

Bytes slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
}  // namespace

// The seed folder's sibling "identity" holds cert.der and key.pk8, and the
// sibling "der" holds root.der, the anchor of the seed signatures. The
// mutation driver is given the seed folder first; a libFuzzer program, whose
// arguments are its own flags and corpus folders, is built with the folder
// of the seeds' parent (KELV_FUZZ_SMIME_DATA).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
#ifdef KELV_FUZZ_SMIME_DATA
  (void)argc;
  (void)argv;
  const std::filesystem::path base = KELV_FUZZ_SMIME_DATA;
#else
  if (*argc < 2) return 0;
  const std::filesystem::path base = std::filesystem::path((*argv)[1]).parent_path();
#endif
  Bytes cert = slurp(base / "identity" / "cert.der");
  Bytes key = slurp(base / "identity" / "key.pk8");
  g_identities.push_back(SmimeIdentity{std::move(cert), SecretBytes(key)});
  wipe_capacity(key);
  g_anchors = new TrustAnchors(TrustAnchors::from_der({slurp(base / "der" / "root.der")}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string detached = "Content-Type: text/plain\r\n\r\nfuzz seed\r\n";
  const ByteView in(data, size);
  static TrustAnchors empty;
  const TrustAnchors& anchors = g_anchors != nullptr ? *g_anchors : empty;
  (void)read_signed_data(in);
  (void)unsigned_signed_content(in);
  (void)verify_smime_signature(std::nullopt, in, "rsa@example.org", anchors, 1800000000);
  (void)verify_smime_signature(as_bytes(detached), in, "rsa@example.org", anchors, 1800000000);
  (void)read_enveloped_message(in);
  (void)decrypt_smime(in, g_identities);
  return 0;
}
