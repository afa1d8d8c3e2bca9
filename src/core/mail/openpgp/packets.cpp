/*
 * Reads two kinds of OpenPGP data: the colon-separated key listings of gpg, from which it picks a
 * key for an address, and binary packets, from which it takes key fingerprints and signature
 * details. Armored text is first turned into bytes, then cut into packets whose bodies are slices
 * of those bytes. Signatures have two readers: a tolerant one that reports what it finds, and a
 * strict one that names an issuer only for a signature in a narrow, ordinary form.
 */
#include "core/mail/openpgp/packets.h"

#include <openssl/evp.h>

#include "core/mail/openpgp/codec.h"
#include "base/text/hex_digit.h"

namespace kelv::core::mail::openpgp {

using kelv::base::text::hex_digit_value;

namespace {

// The validity letters of a gpg listing that rule a key or user ID out, such as "r" for revoked
// and "e" for expired.
bool unusable_letter(std::string_view v) {
  return v.size() == 1 && std::string_view("deinr").find(v[0]) != std::string_view::npos;
}

// Ranks the validity letter so candidates can be compared: ultimate above full above marginal, and
// anything else at zero.
int trust_of(std::string_view v) {
  if (v.size() != 1) return 0;
  switch (v[0]) {
    case 'u': return 3;
    case 'f': return 2;
    case 'm': return 1;
    default: return 0;
  }
}

// One candidate per key record in the listing. The fingerprint and user ID records that follow
// fill in the latest candidate.
struct KeyCandidate {
  std::optional<std::string> fingerprint;
  std::int64_t created = 0;
  bool usable = false;
  bool matched = false;
  int trust = 0;
};

// Big-endian read of `n` octets. The caller must have checked that they lie within `b`, and `n`
// may be at most 4 or high octets are shifted out.
std::uint32_t be(std::string_view b, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

// The prefix and body are hashed in two updates, which gives the digest of their concatenation
// without building it.
std::optional<std::string> digest_hex(const EVP_MD* md, std::string_view prefix, std::string_view body) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return std::nullopt;
  bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, prefix.data(), prefix.size()) == 1 &&
            EVP_DigestUpdate(ctx, body.data(), body.size()) == 1 &&
            EVP_DigestFinal_ex(ctx, out, &len) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return hex_upper(std::string_view(reinterpret_cast<char*>(out), len));
}

// The length of the subpacket whose header starts at `pos` of `area`, and
// the size of that header; none when the header runs past the area.
struct SubpacketLength {
  // Counts the type octet as well as the data, so a four-octet time has length 5.
  std::size_t length;
  std::size_t header;
};
// `pos` must lie inside the area. A first octet below 192 is the length itself, 255 announces four
// more octets, and the rest use two: C5 10 gives (197 - 192) * 256 + 16 + 192 = 1488.
std::optional<SubpacketLength> subpacket_length(std::string_view area, std::size_t pos) {
  const std::uint8_t l = static_cast<std::uint8_t>(area[pos]);
  if (l < 192) return SubpacketLength{l, 1};
  if (l == 255) {
    if (pos + 5 > area.size()) return std::nullopt;
    return SubpacketLength{be(area, pos + 1, 4), 5};
  }
  if (pos + 2 > area.size()) return std::nullopt;
  return SubpacketLength{(static_cast<std::size_t>(l) - 192) * 256 + static_cast<std::uint8_t>(area[pos + 1]) + 192, 2};
}

// The first value found for each field is kept. Since the caller reads the hashed area before the
// unhashed one, a value covered by the signature takes precedence.
void read_signature_subpackets(std::string_view area, SignaturePacketInfo& info) {
  std::size_t pos = 0;
  while (pos < area.size()) {
    const auto sub = subpacket_length(area, pos);
    if (!sub) return;
    const std::size_t len = sub->length;
    pos += sub->header;
    // Compared against what remains rather than by adding to `pos`, so a huge length cannot
    // overflow the sum.
    if (len > area.size() - pos) return;
    if (len == 0) continue;
    // The top bit marks a subpacket as critical and is not part of its type.
    std::uint8_t type = static_cast<std::uint8_t>(area[pos]) & 0x7F;
    std::string_view data = area.substr(pos + 1, len - 1);
    if (type == 2 && len == 5 && !info.created) {
      info.created = be(data, 0, 4);
    } else if (type == 16 && len == 9 && !info.issuer_key_id) {
      info.issuer_key_id = hex_upper(data);
    } else if (type == 33 && len > 2 && !info.issuer_fingerprint) {
      // The first data octet is the key version; the fingerprint follows it.
      info.issuer_fingerprint = hex_upper(data.substr(1));
    }
    pos += len;
  }
}

}  // namespace

// The fields are slices of `listing`, which must outlive them. A record has at least one field,
// even for an empty line, so callers may read field 0 unchecked.
std::vector<std::vector<std::string_view>> colon_records(std::string_view listing) {
  std::vector<std::vector<std::string_view>> out;
  std::size_t pos = 0;
  while (pos < listing.size()) {
    std::size_t nl = listing.find('\n', pos);
    std::string_view line = listing.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? listing.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    std::size_t f = 0;
    for (;;) {
      std::size_t c = line.find(':', f);
      fields.push_back(line.substr(f, c == std::string_view::npos ? std::string_view::npos : c - f));
      if (c == std::string_view::npos) break;
      f = c + 1;
    }
    out.push_back(std::move(fields));
  }
  return out;
}

// `address` must be in lower case, because the addresses taken from user IDs are lowered and then
// compared exactly. The result is empty when no key fits, and also when the chosen key had no
// fingerprint record.
std::optional<std::string> choose_key_from_listing(std::string_view listing, std::string_view address,
                                                   bool secret) {
  const std::string_view primary = secret ? "sec" : "pub";
  const std::string_view foreign = secret ? "pub" : "sec";
  // Named so that it outlives the loop: the records are slices of it.
  const std::string text = utf8_lossy(listing);
  std::vector<KeyCandidate> cands;
  for (const auto& rec : colon_records(text)) {
    std::string_view type = rec[0];
    std::string_view validity = rec.size() > 1 ? rec[1] : std::string_view();
    if (type == primary) {
      KeyCandidate k;
      std::string_view caps = rec.size() >= 12 ? rec[11] : std::string_view();
      if (unusable_letter(validity)) {
        k.usable = false;
        k.trust = 0;
      } else {
        // In the capability field, capital E means that the key as a whole can encrypt, and
        // capital D that it is disabled.
        k.usable = caps.find('E') != std::string_view::npos && caps.find('D') == std::string_view::npos;
        k.trust = trust_of(validity);
      }
      k.created = rec.size() >= 6 ? parse_i64(rec[5]).value_or(0) : 0;
      cands.push_back(std::move(k));
    } else if (type == foreign) {
      // A key of the other kind opens a blank candidate that can never be chosen. Without it, its
      // fingerprint and user IDs would be credited to the key before it.
      cands.emplace_back();
    } else if (type == "fpr") {
      // Only the first fingerprint after a key record is its own; later ones belong to subkeys.
      if (!cands.empty() && !cands.back().fingerprint && rec.size() >= 10) {
        cands.back().fingerprint = std::string(rec[9]);
      }
    } else if (type == "uid") {
      if (cands.empty()) continue;
      std::string uid = rec.size() >= 10 ? gpg_unescape(rec[9]) : std::string();
      // A revoked or expired user ID cannot match the address, even when the key itself is usable.
      if (unusable_letter(validity)) continue;
      auto email = user_id_email(uid);
      if (email && *email == address) cands.back().matched = true;
    }
  }
  const KeyCandidate* best = nullptr;
  for (const auto& k : cands) {
    if (!k.usable || !k.matched) continue;
    // Trust decides first, then the creation time, then the later place in the listing. A fully
    // valid key created at 100 beats a marginal one created at 200, but of two fully valid keys
    // the one from 200 wins.
    if (!best || k.trust > best->trust || (k.trust == best->trust && k.created >= best->created)) {
      best = &k;
    }
  }
  if (!best) return std::nullopt;
  return best->fingerprint;
}

std::string gpg_unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Turns "\x3a" into a colon, 3 * 16 + 10 = 58. An incomplete or non-hexadecimal escape is
    // copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x' && hex_digit_value(field[i + 2]) >= 0 &&
        hex_digit_value(field[i + 3]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(field[i + 2]) * 16 + hex_digit_value(field[i + 3])));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  // UTF-8 is repaired only at the end, since one character may be spread over several escapes.
  return utf8_lossy(out);
}

// Takes the text between the last angle brackets, or the whole user ID when there is no such pair,
// and requires an "@" in it.
std::optional<std::string> user_id_email(std::string_view uid) {
  std::size_t lt = uid.rfind('<');
  std::size_t gt = uid.rfind('>');
  std::string_view inner = uid;
  if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) {
    inner = uid.substr(lt + 1, gt - lt - 1);
  }
  inner = trim(inner);
  if (inner.find('@') == std::string_view::npos) return std::nullopt;
  return ascii_lower(inner);
}

std::optional<std::string> user_id_name(std::string_view uid) {
  std::size_t lt = uid.find('<');
  std::string_view name = trim(uid.substr(0, lt));
  // A user ID that is a bare address has no name to show, hence the "@" test.
  if (name.empty() || name.find('@') != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

// Stops at the first header it cannot read or body that runs past the end, and returns the packets
// before it. A caller that needs the whole input read must check where the last body ends.
std::vector<OpenPgpPacket> openpgp_packets(std::string_view b) {
  std::vector<OpenPgpPacket> out;
  std::size_t pos = 0;
  while (pos < b.size()) {
    std::uint8_t first = static_cast<std::uint8_t>(b[pos]);
    if (!(first & 0x80)) break;
    std::uint8_t tag;
    std::size_t hdr, len;
    if (!(first & 0x40)) {
      // Old header format: the tag sits in bits 2 to 5 and the size of the length field in the low
      // two bits. 99 01 0D is tag 6 with a two-octet length of 269.
      tag = (first >> 2) & 0x0F;
      int lt = first & 3;
      // This length type means "until the end of the input", which is not read.
      if (lt == 3) break;
      std::size_t n = lt == 0 ? 1 : lt == 1 ? 2 : 4;
      if (pos + 1 + n > b.size()) break;
      len = be(b, pos + 1, n);
      hdr = 1 + n;
    } else {
      tag = first & 0x3F;
      if (pos + 2 > b.size()) break;
      std::uint8_t l = static_cast<std::uint8_t>(b[pos + 1]);
      if (l < 192) {
        len = l;
        hdr = 2;
      } else if (l <= 223) {
        if (pos + 3 > b.size()) break;
        // Two-octet lengths run from 192 to 8383. Unlike in subpackets, first octets 224 to 254
        // announce partial bodies here.
        len = (static_cast<std::size_t>(l) - 192) * 256 + static_cast<std::uint8_t>(b[pos + 2]) + 192;
        hdr = 3;
      } else if (l == 255) {
        if (pos + 6 > b.size()) break;
        len = be(b, pos + 2, 4);
        hdr = 6;
      } else {
        break;  // partial body lengths are not read
      }
    }
    // The header is checked first so that the second subtraction cannot wrap around.
    if (hdr > b.size() - pos || len > b.size() - pos - hdr) break;
    out.push_back({tag, b.substr(pos + hdr, len)});
    pos += hdr + len;
  }
  return out;
}

// Reads the first armor block of whatever type, ignoring text before it.
std::optional<std::string> dearmor(std::string_view bytes) {
  const std::string text = utf8_lossy(bytes);
  std::size_t begin = text.find("-----BEGIN PGP ");
  if (begin == std::string::npos) return std::nullopt;
  std::size_t pos = text.find('\n', begin);
  if (pos == std::string::npos) return std::nullopt;
  ++pos;
  bool in_headers = true;
  std::string data;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    line = trim(line);
    if (in_headers) {
      if (line.empty()) {
        in_headers = false;
        continue;
      }
      if (line.find(':') != std::string_view::npos) continue;
      // A line without a colon ends the headers even when the blank line is absent, and is then
      // treated as data below.
      in_headers = false;
    }
    if (line.size() > 12 && line.starts_with("-----END PGP ")) break;
    // Base64 data does not begin with "=", so this is the checksum line and the data is complete.
    if (line.starts_with("=")) break;
    if (line.empty()) continue;
    data.append(line);
  }
  return base64_decode(data, true);
}

// Expects binary packets and uses the first primary public key packet (tag 6). The hash covers a
// marker octet, the body length and the body; a body of 269 octets in a version 4 key is preceded
// by 99 01 0D.
std::optional<std::string> openpgp_key_fingerprint(std::string_view bytes) {
  for (const auto& p : openpgp_packets(bytes)) {
    if (p.tag != 6) continue;
    if (p.body.empty()) return std::nullopt;
    const auto n = p.body.size();
    switch (static_cast<std::uint8_t>(p.body[0])) {
      case 4: {
        // The version 4 prefix has only two octets for the length.
        if (n > 0xFFFF) return std::nullopt;
        const char pre[3] = {static_cast<char>(0x99), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
        return digest_hex(EVP_sha1(), std::string_view(pre, 3), p.body);
      }
      case 6: {
        // Version 6 uses SHA-256 and a four-octet length.
        if (n > 0xFFFFFFFFu) return std::nullopt;
        const char pre[5] = {static_cast<char>(0x9B), static_cast<char>(n >> 24), static_cast<char>((n >> 16) & 0xFF),
                             static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
        return digest_hex(EVP_sha256(), std::string_view(pre, 5), p.body);
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// Describes the first signature packet without verifying anything. Versions 3, 4 and 6 are
// understood.
std::optional<SignaturePacketInfo> read_signature_packet(std::string_view bytes) {
  for (const auto& p : openpgp_packets(bytes)) {
    if (p.tag != 2) continue;
    std::string_view b = p.body;
    if (b.empty()) return std::nullopt;
    SignaturePacketInfo info;
    info.version = static_cast<std::uint8_t>(b[0]);
    if (info.version == 3) {
      // Version 3 has fixed positions: time at 3, key ID at 7, algorithms at 15 and 16, then two
      // octets of the hash at 17 and 18, so some signature data must follow.
      if (b.size() <= 18) return std::nullopt;
      info.created = be(b, 3, 4);
      info.issuer_key_id = hex_upper(b.substr(7, 8));
      info.public_key_algorithm = static_cast<std::uint8_t>(b[15]);
      info.hash_algorithm = static_cast<std::uint8_t>(b[16]);
      return info;
    }
    if (info.version != 4 && info.version != 6) return std::nullopt;
    if (b.size() < 4) return std::nullopt;
    info.public_key_algorithm = static_cast<std::uint8_t>(b[2]);
    info.hash_algorithm = static_cast<std::uint8_t>(b[3]);
    // Versions 4 and 6 differ here only in the width of the two subpacket area counts.
    const std::size_t lw = info.version == 4 ? 2 : 4;
    std::size_t pos = 4;
    if (b.size() < pos + lw) return std::nullopt;
    std::size_t hashed = be(b, pos, lw);
    pos += lw;
    if (hashed > b.size() - pos) return std::nullopt;
    read_signature_subpackets(b.substr(pos, hashed), info);
    pos += hashed;
    if (b.size() < pos + lw) return std::nullopt;
    std::size_t unhashed = be(b, pos, lw);
    pos += lw;
    // An unhashed area that overruns the packet is skipped; what the hashed area gave is still
    // returned.
    if (unhashed <= b.size() - pos) read_signature_subpackets(b.substr(pos, unhashed), info);
    return info;
  }
  return std::nullopt;
}

namespace {

// The OpenPGP armor checksum (CRC-24) of `bytes`.
std::uint32_t armor_crc24(std::string_view bytes) {
  std::uint32_t crc = 0xB704CE;
  for (unsigned char c : bytes) {
    crc ^= static_cast<std::uint32_t>(c) << 16;
    for (int k = 0; k < 8; ++k) {
      crc <<= 1;
      // The polynomial includes bit 24, so this XOR also clears the bit just shifted out.
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

// Only the end is trimmed: an indented armor line stays indented and fails the exact comparisons.
std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

bool base64_chars(std::string_view line) {
  for (char c : line)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
          c == '='))
      return false;
  // An empty line does not count as base64, so a blank line inside the armor data is refused.
  return !line.empty();
}

// The bytes of an armored signature in its ordinary form only: blank lines,
// the begin line, Version or Comment headers, a blank line, base64 lines,
// the checksum line (which must match) and the end line, then blank lines.
std::optional<std::string> strict_signature_dearmor(std::string_view text) {
  enum class At { Before, Headers, Data, End, After } at = At::Before;
  std::string data;
  std::optional<std::string> crc;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    line = trim_line_end(line);
    switch (at) {
      case At::Before:
        if (line.empty()) continue;
        if (line != "-----BEGIN PGP SIGNATURE-----") return std::nullopt;
        at = At::Headers;
        continue;
      case At::Headers:
        if (line.empty()) {
          at = At::Data;
          continue;
        }
        if (!line.starts_with("Version: ") && !line.starts_with("Comment: ")) return std::nullopt;
        continue;
      case At::Data:
        // Five characters starting with "=" are the checksum: four base64 digits that carry its 24
        // bits.
        if (line.starts_with("=") && line.size() == 5 && base64_chars(line.substr(1))) {
          crc = std::string(line.substr(1));
          at = At::End;
          continue;
        }
        if (!base64_chars(line)) return std::nullopt;
        data.append(line);
        continue;
      case At::End:
        if (line != "-----END PGP SIGNATURE-----") return std::nullopt;
        at = At::After;
        continue;
      case At::After:
        if (!line.empty()) return std::nullopt;
        continue;
    }
  }
  // Input that stops before the end line is refused, however complete its data looks.
  if (at != At::After || !crc) return std::nullopt;
  auto bytes = base64_decode(data, true);
  auto sum = base64_decode(*crc, true);
  if (!bytes || !sum || sum->size() != 3) return std::nullopt;
  const std::uint32_t want = (static_cast<std::uint32_t>(static_cast<std::uint8_t>((*sum)[0])) << 16) |
                             (static_cast<std::uint32_t>(static_cast<std::uint8_t>((*sum)[1])) << 8) |
                             static_cast<std::uint8_t>((*sum)[2]);
  if (armor_crc24(*bytes) != want) return std::nullopt;
  return bytes;
}

// Walks a subpacket area to its exact end; false on a malformed area, a
// critical subpacket, or an expiry of the signature. Notes the creation
// time and the issuer.
bool plain_subpackets(std::string_view area, bool& created, std::optional<std::string>& key_id,
                      std::optional<std::string>& fingerprint) {
  std::size_t pos = 0;
  while (pos < area.size()) {
    const auto sub = subpacket_length(area, pos);
    if (!sub) return false;
    const std::size_t len = sub->length;
    pos += sub->header;
    // A zero length is malformed here, whereas the tolerant reader steps over it.
    if (len == 0 || len > area.size() - pos) return false;
    const std::uint8_t raw_type = static_cast<std::uint8_t>(area[pos]);
    if (raw_type & 0x80) return false;
    const std::string_view data = area.substr(pos + 1, len - 1);
    switch (raw_type) {
      case 2:
        if (data.size() != 4) return false;
        created = true;
        break;
      case 3: return false;
      case 16:
        // `key_id` and `fingerprint` carry over from the hashed to the unhashed area, so a second
        // one in either area is refused.
        if (data.size() != 8 || key_id) return false;
        key_id = hex_upper(data);
        break;
      case 33:
        // One version octet, which must be 4, and a 20-octet SHA-1 fingerprint.
        if (data.size() != 21 || data[0] != 4 || fingerprint) return false;
        fingerprint = hex_upper(data.substr(1));
        break;
      default: break;
    }
    pos += len;
  }
  return true;
}

}  // namespace

// Returns the issuer's key ID as 16 hexadecimal digits, or nothing as soon as any part departs
// from the accepted form. It reads the signature's structure and does not verify the signature.
std::optional<std::string> plain_signature_issuer(std::string_view signature) {
  // Declared out here because `bytes` and the packet bodies are slices of it.
  std::optional<std::string> armored;
  std::string_view bytes = signature;
  // Binary packets have the top bit set in their first octet and ASCII armor does not.
  if (!signature.empty() && !(static_cast<std::uint8_t>(signature[0]) & 0x80)) {
    armored = strict_signature_dearmor(signature);
    if (!armored) return std::nullopt;
    bytes = *armored;
  }
  const auto packets = openpgp_packets(bytes);
  if (packets.size() != 1 || packets[0].tag != 2) return std::nullopt;
  const std::string_view b = packets[0].body;
  // The packet must be the whole input (openpgp_packets stops at what it
  // cannot read).
  if (b.data() + b.size() != bytes.data() + bytes.size()) return std::nullopt;
  // Six octets hold the version, type, two algorithms and the hashed area's count.
  if (b.size() < 6 || b[0] != 4) return std::nullopt;
  const auto type = static_cast<std::uint8_t>(b[1]);
  const auto pk = static_cast<std::uint8_t>(b[2]);
  const auto hash = static_cast<std::uint8_t>(b[3]);
  // Signatures over a binary document or over canonical text; certifications and other types are
  // refused.
  if (type != 0x00 && type != 0x01) return std::nullopt;
  // RSA, DSA, ECDSA and the older EdDSA identifier.
  if (pk != 1 && pk != 17 && pk != 19 && pk != 22) return std::nullopt;
  // SHA-1 and the SHA-2 family.
  if (hash != 2 && hash != 8 && hash != 9 && hash != 10 && hash != 11) return std::nullopt;
  std::size_t pos = 4;
  const std::size_t hashed = be(b, pos, 2);
  pos += 2;
  if (hashed > b.size() - pos) return std::nullopt;
  bool created = false;
  std::optional<std::string> key_id, fingerprint;
  if (!plain_subpackets(b.substr(pos, hashed), created, key_id, fingerprint)) return std::nullopt;
  pos += hashed;
  if (b.size() - pos < 2) return std::nullopt;
  const std::size_t unhashed = be(b, pos, 2);
  pos += 2;
  if (unhashed > b.size() - pos) return std::nullopt;
  // Tracked apart from the hashed area's flag, because the creation time must be in the hashed
  // area and must not appear in the unhashed one.
  bool unhashed_created = false;
  if (!plain_subpackets(b.substr(pos, unhashed), unhashed_created, key_id, fingerprint)) return std::nullopt;
  pos += unhashed;
  // The two octets of the hash's start, then the signature's numbers.
  if (!created || unhashed_created || b.size() - pos < 5) return std::nullopt;
  if (fingerprint) {
    // A version 4 key ID is the last 8 octets of the fingerprint, so 16 of its 40 digits. If both
    // subpackets are present they must agree.
    const std::string from_fingerprint = fingerprint->substr(fingerprint->size() - 16);
    if (key_id && *key_id != from_fingerprint) return std::nullopt;
    return from_fingerprint;
  }
  // Without a fingerprint the key ID stands alone, and stays empty when neither area named an
  // issuer.
  return key_id;
}

}  // namespace kelv::core::mail::openpgp
