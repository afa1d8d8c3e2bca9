// Mutated messages, armor, packets and listings through every reader of
// outside input: nothing may crash, read out of bounds (the sanitizer build
// checks) or take unbounded time. Deterministic seed, a few thousand cases.
#include <gtest/gtest.h>

#include <random>

#include "core/mail/openpgp/autocrypt.h"
#include "core/mail/openpgp/codec.h"
#include "core/mail/openpgp/decrypt.h"
#include "core/mail/openpgp/packets.h"
#include "core/mail/openpgp/recognition.h"
#include "core/mail/openpgp/signature_result.h"

namespace kelv::core::mail::openpgp {
namespace {

// Feeds damaged mail, packets, armor and gpg text to the readers and drops nearly all their
// results, so a round passes when the calls return. The mutator works on its own copy, making one
// to eight random edits, and leaves the base strings intact for later rounds. The generator goes
// by reference and is shared by the whole run: an added or moved draw changes the cases that
// follow. The fixed verifier lets the damaged structure be tried without running gpg.
std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 3), byte(0, 255);
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < edits; ++i) {
    const std::size_t at = s.empty() ? 0 : rng() % s.size();
    switch (op(rng)) {
      case 0:
        if (!s.empty()) s[at] = static_cast<char>(byte(rng));
        break;
      case 1:
        // Needs no check for empty: the position is then 0, where an insert is valid. The other
        // edits leave an empty string alone.
        s.insert(at, 1, static_cast<char>(byte(rng)));
        break;
      case 2:
        if (!s.empty()) s.erase(at, 1 + rng() % 16);
        break;
      default: {
        // Repeat a slice, which makes nested and repeated structure.
        if (s.empty()) break;
        // The position lies inside the string, so at least one byte remains and the modulo is
        // never by zero. With size 10 and position 7 the length is 1 to 3.
        const std::size_t len = 1 + rng() % std::min<std::size_t>(64, s.size() - at);
        s.insert(at, s.substr(at, len));
      }
    }
  }
  return s;
}

TEST(Mutation, ReadersNeverCrash) {
  // The explicit lengths keep the zero bytes; built from the bare literal, the string would end at
  // the first one.
  const std::string sig_packet = std::string("\xC2\x1B\x04\x00\x16\x08\x00\x0A\x05\x02\x00\x00\x01\x00", 14) +
                                 std::string("\x09\x10", 2) + std::string(8, '\x11') + std::string(6, '\0');
  const std::string armored = "-----BEGIN PGP SIGNATURE-----\n\n" + base64_encode(sig_packet) +
                              "\n=abcd\n-----END PGP SIGNATURE-----\n";
  const std::string pkesk = std::string("\xC1\x0C\x03", 3) + std::string(8, '\x01') + "\x12xy";
  const std::vector<std::string> corpus = {
      "From: a@b.c\nAutocrypt: addr=a@b.c; keydata=" + base64_encode(std::string("\xC6\x03\x04\x00\x00", 5)) +
          "\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/signed; "
          "protocol=\"application/pgp-signature\"; boundary=s\n\n--s\nContent-Type: text/plain\n\nx\n--s\n"
          "Content-Type: application/pgp-signature\n\n" + armored + "--s--\n--m\nContent-Type: text/plain\n\nf\n--m--\n",
      "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=e\n\n--e\n\nVersion: 1\n"
          "--e\nContent-Transfer-Encoding: base64\n\n" + base64_encode("-----BEGIN PGP MESSAGE-----\n\n" +
                                                                   base64_encode(pkesk) + "\n-----END PGP MESSAGE-----\n") +
          "\n--e--\n",
      "Content-Type: application/pkcs7-mime; smime-type=\"enveloped-data\"\nContent-Transfer-Encoding: base64\n\nMIIB\n",
  };
  const std::string listing = "pub:u:255:22:ID:5:::u:::scESC:::\nfpr:::::::::FPR:\nuid:u::::1::H::A <a@b.c>::::\n";
  const std::string status = "[GNUPG:] GOODSIG 1 A <a@b.c>\n[GNUPG:] VALIDSIG X 1 2 3 4 5 6 7 8 FPR\n";

  SecurityContext ctx;
  ctx.openpgp_verifier = [&](std::string_view, std::string_view) -> GpgResult<GpgVerifyOutput> {
    // Answers with the intact texts whatever it is given. Damaged status and listings are tried
    // separately at the end of each round.
    return GpgVerifyOutput{status, listing};
  };
  std::mt19937 rng(20261217);
  for (int i = 0; i < 3000; ++i) {
    const std::string& base = corpus[static_cast<std::size_t>(i) % corpus.size()];
    const std::string m = mutate(base, rng);
    auto a = analyse_security(m, std::string("a@b.c"), ctx);
    (void)complete_message_security(a.security, {{"application/octet-stream", m}}, m);
    (void)rebuild_decrypted_entity(m, std::string("a@b.c"), false);
    // Odd rounds damage raw packets and even rounds armor, so the binary and the text readers both
    // get input close to their own format as well as input far from it.
    const std::string bytes = mutate(i % 2 ? sig_packet + pkesk : armored, rng);
    (void)read_signature_packet(bytes);
    (void)openpgp_key_fingerprint(bytes);
    (void)openpgp_packets(bytes);
    (void)dearmor(bytes);
    (void)check_autocrypt_key(bytes, "a@b.c", std::nullopt);
    (void)choose_key_from_listing(mutate(listing, rng), "a@b.c", false);
    (void)openpgp_signature_check(mutate(status, rng), mutate(listing, rng), read_signature_packet(bytes),
                                  std::string("a@b.c"));
  }
  SUCCEED();
}

}  // namespace
}  // namespace kelv::core::mail::openpgp
