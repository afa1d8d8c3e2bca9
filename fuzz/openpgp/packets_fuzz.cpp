// The OpenPGP readers of outside bytes: packets (binary and armored), key
// fingerprints, signature packets and the plain detached signature's issuer,
// the recipients of an encrypted message, Autocrypt headers and their key
// data, user ids and gpg's colon listings.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/mail/openpgp/autocrypt.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/recognition.h"
#include "support/mutation_driver.h"

using namespace kelv::core::mail::openpgp;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "-----BEGIN PGP SIGNATURE-----\n", "-----END PGP SIGNATURE-----\n", "-----BEGIN PGP MESSAGE-----\n",
      "-----END PGP MESSAGE-----\n", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n", "Version: 1\n", "Comment: x\n",
      "\n=", "\n\n", std::string_view("\xC2\x1B\x04\x00", 4), std::string_view("\x89\x01\x1c", 3), "\xC6",
      "\xC1", "\xCD", "\xFF\xFF\xFF\xFF\xFF", "\xE0", "\xEF", "\x10", "\x21", "\x1A", "\x82", "\x16", "\x09\x10",
      "pub:u:2048:1:", "sec:", "fpr:::::::::", "uid:u::::::::", "\\x3a", ":", "<", ">", "@",
      "Autocrypt: addr=a@b.c; keydata=", "prefer-encrypt=mutual;"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const OpenPgpPacket& p : openpgp_packets(in)) {
    if (p.tag == 2) (void)read_signature_packet(p.body);
  }
  (void)read_signature_packet(in);
  (void)openpgp_key_fingerprint(in);
  (void)plain_signature_issuer(in);
  (void)openpgp_recipients(in);
  if (auto plain = dearmor(in)) {
    (void)openpgp_packets(*plain);
    (void)openpgp_key_fingerprint(*plain);
    (void)openpgp_recipients(*plain);
  }
  const std::string_view head = in.substr(0, 4096);
  (void)choose_key_from_listing(head, "a@b.c", false);
  (void)choose_key_from_listing(head, "a@b.c", true);
  for (const auto& record : colon_records(head))
    for (std::string_view field : record) (void)gpg_unescape(field);
  (void)user_id_name(in.substr(0, 512));
  (void)user_id_email(in.substr(0, 512));
  // A sender that passed DMARC, so that the key data itself is read.
  static const std::optional<AuthResults> passed = [] {
    AuthResults r;
    r.dmarc = "pass";
    r.dmarcFrom = "b.c";
    return r;
  }();
  (void)read_autocrypt(in, "a@b.c");
  (void)check_autocrypt_key(in, "a@b.c", passed);
  return 0;
}
