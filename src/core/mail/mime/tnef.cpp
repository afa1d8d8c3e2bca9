/*
 * Reads a TNEF stream in one pass over its attributes and returns the bodies and attachments
 * found. decode_tnef gathers body candidates and one Pending attachment at a time;
 * push_tnef_attachment completes it when the next one starts or the stream ends. An embedded
 * message goes back through decode_tnef one level deeper, and its files join the outer list.
 * Attribute and property strings are decoded as they are met, with the code page known by then,
 * while the choice between plain, HTML and RTF bodies waits until the whole stream is read.
 */
#include "core/mail/mime/tnef.h"

#include <cstdint>

#include "core/mail/mime/encode.h"
#include "base/text/charsets.h"
#include "base/text/encoding.h"
#include "base/text/rtf.h"

namespace kelv::core::mail::mime {

namespace {

constexpr std::uint32_t kSignature = 0x223E9F78;
constexpr std::size_t kMaxAttributes = 10000;
constexpr std::size_t kMaxProperties = 4096;
constexpr std::size_t kMaxAttachments = 500;
constexpr int kMaxDepth = 3;

constexpr std::uint32_t attAttachTitle = 0x00018010;
constexpr std::uint32_t attBody = 0x0002800C;
constexpr std::uint32_t attAttachData = 0x0006800F;
constexpr std::uint32_t attAttachRendData = 0x00069002;
constexpr std::uint32_t attMAPIProps = 0x00069003;
constexpr std::uint32_t attAttachment = 0x00069005;
constexpr std::uint32_t attOemCodepage = 0x00069007;

// Little-endian: the bytes 78 9F 3E 22 give kSignature. The caller must have checked that four
// bytes exist at `at`. The casts to unsigned char keep bytes from 0x80 up from being sign-extended
// into the higher bits.
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Without a zero byte, find gives npos and the whole view is kept.
std::string_view up_to_zero(std::string_view s) { return s.substr(0, s.find('\0')); }

std::string decode_cp(std::string_view bytes, std::uint32_t codepage) {
  return base::text::codepage_decoder(codepage).decode(bytes);
}

struct Prop {
  std::uint16_t type = 0;
  std::uint16_t id = 0;
  std::string value;  // first value's bytes
};

// The first value of each property, in list order; stops where the data
// runs out or a type is unknown.
std::vector<Prop> read_props(std::string_view d) {
  std::vector<Prop> out;
  if (d.size() < 4) return out;
  std::uint32_t count = u32(d, 0);
  std::size_t p = 4;
  // p never passes d.size(), so the subtraction cannot wrap; every step forward below is checked
  // or clamped first to keep it so.
  auto need = [&](std::size_t n) { return n <= d.size() - p; };
  for (std::uint32_t i = 0; i < count && i < kMaxProperties; ++i) {
    if (!need(4)) break;
    Prop pr;
    std::uint16_t raw_type = u16(d, p);
    pr.id = u16(d, p + 2);
    p += 4;
    bool multi = raw_type & 0x1000;
    // Bit 0x1000 only says that several values follow. It is cleared so that the switch sees the
    // base type: 0x101F becomes 31 with `multi` set.
    pr.type = raw_type & static_cast<std::uint16_t>(~0x1000);
    // Ids in this range carry a name between the id and the value. It is not kept, but it has to
    // be stepped over exactly to reach the value.
    if (pr.id >= 0x8000) {
      if (!need(20)) return out;
      std::uint32_t kind = u32(d, p + 16);
      p += 20;
      if (kind == 0) {
        if (!need(4)) return out;
        p += 4;
      } else if (kind == 1) {
        if (!need(4)) return out;
        std::uint64_t len = u32(d, p);
        p += 4;
        // Rounded up to a multiple of four, so 5 takes 8 bytes. The 64-bit type keeps len + 3 from
        // wrapping for lengths near the 32-bit limit.
        std::uint64_t padded = (len + 3) / 4 * 4;
        if (padded > d.size() - p) return out;
        p += static_cast<std::size_t>(padded);
      } else {
        return out;
      }
    }
    // Bytes taken by one value; 0 selects the layout in which each value has its own length.
    std::size_t fixed = 0;
    switch (pr.type) {
      case 1: case 2: case 3: case 4: case 10: case 11: fixed = 4; break;
      case 5: case 6: case 7: case 20: case 64: fixed = 8; break;
      case 72: fixed = 16; break;
      case 13: case 30: case 31: case 258: fixed = 0; break;
      // The width of an unknown type is unknown too, so nothing after it can be located. What was
      // read so far is returned.
      default: return out;
    }
    if (fixed) {
      std::uint64_t values = 1;
      if (multi) {
        if (!need(4)) return out;
        values = u32(d, p);
        p += 4;
      }
      if (values == 0) continue;
      // Dividing the remaining bytes avoids a product that could overflow; past this check values
      // * fixed fits in the data.
      if (values > (d.size() - p) / fixed) return out;
      pr.value.assign(d.substr(p, fixed));
      p += static_cast<std::size_t>(values * fixed);
    } else {
      if (!need(4)) return out;
      std::uint32_t values = u32(d, p);
      p += 4;
      // The count comes from the data, but each round uses at least four bytes or returns, so the
      // data's size bounds the loop.
      for (std::uint32_t v = 0; v < values; ++v) {
        if (!need(4)) return out;
        std::uint64_t len = u32(d, p);
        p += 4;
        std::uint64_t padded = (len + 3) / 4 * 4;
        if (len > d.size() - p) return out;
        // Later values are only stepped over, so that p ends up at the next property.
        if (v == 0) pr.value.assign(d.substr(p, static_cast<std::size_t>(len)));
        // The last value may lack its padding; p is then clamped to the end and the value is still
        // kept.
        p += static_cast<std::size_t>(padded > d.size() - p ? d.size() - p : padded);
      }
    }
    out.push_back(std::move(pr));
  }
  return out;
}

// Text of a string property, trimmed. Other types and blank strings give nothing, so callers can
// treat a set value as non-blank.
std::optional<std::string> mapi_string_value(const Prop& p, std::uint32_t codepage) {
  std::string s;
  if (p.type == 31) {
    std::u16string units;
    // Stops at the first zero unit; an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < p.value.size(); i += 2) {
      char16_t u = u16(p.value, i);
      if (u == 0) break;
      units.push_back(u);
    }
    std::string bytes;
    for (char16_t u : units) {
      bytes.push_back(static_cast<char>(u & 0xFF));
      bytes.push_back(static_cast<char>(u >> 8));
    }
    s = base::text::decode_with(base::text::Encoding::Utf16Le, bytes);
  } else if (p.type == 30 || p.type == 258) {
    s = decode_cp(up_to_zero(p.value), codepage);
  } else {
    return std::nullopt;
  }
  std::string_view t = trim(s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// One attachment while its attributes arrive. Nothing is chosen between the competing names and
// data until push_tnef_attachment runs.
struct Pending {
  std::optional<std::string> title, display_name, long_name, short_name, mime, content_id;
  std::optional<std::string> data;       // attAttachData
  std::optional<std::string> prop_data;  // PR_ATTACH_DATA_BIN / OBJ
  bool prop_data_is_object = false;
  std::uint32_t method = 0;
};

// Both separators count, so "dir\a.txt" gives "a.txt". A path that ends in a separator gives an
// empty name.
std::string file_base_name(std::string_view s) {
  auto p = s.find_last_of("/\\");
  if (p != std::string_view::npos) s = s.substr(p + 1);
  return std::string(trim(s));
}

// The first name with a non-empty base wins: "dir/" is passed over for the next candidate. The
// pointers themselves must not be null.
std::string first_base(std::initializer_list<const std::optional<std::string>*> names, const char* fallback) {
  for (const auto* n : names)
    if (*n) {
      std::string b = file_base_name(**n);
      if (!b.empty()) return b;
    }
  return fallback;
}

// Adds no entry, one, or several for an embedded message. An attachment without usable data is
// dropped.
void push_tnef_attachment(std::vector<TnefAttachment>& list, Pending& a, int depth) {
  if (list.size() >= kMaxAttachments) return;
  if (a.method == 5) {
    // An embedded message must be an object with 16 leading bytes, which are skipped; the rest is
    // a container itself. From depth 2 the inner one is still decoded at depth 3, while at depth 3
    // it is dropped.
    if (!a.prop_data || !a.prop_data_is_object || a.prop_data->size() < 16 || depth >= kMaxDepth) return;
    auto inner = decode_tnef(std::string_view(*a.prop_data).substr(16), depth + 1);
    if (!inner) return;
    // short_name is consulted only when long_name is unset, not when the long name has an empty
    // base.
    const std::optional<std::string>* file = a.long_name ? &a.long_name : &a.short_name;
    std::string stem = first_base({file, &a.display_name, &a.title}, "message");
    // The inner body becomes a file ahead of the inner attachments; HTML is used only when there
    // is no text.
    if (inner->text) list.push_back({stem + ".txt", "text/plain", std::nullopt, *inner->text});
    else if (inner->html) list.push_back({stem + ".html", "text/html", std::nullopt, *inner->html});
    for (auto& x : inner->attachments) {
      // The inner list was limited on its own, so the limit is applied again while merging.
      if (list.size() >= kMaxAttachments) break;
      list.push_back(std::move(x));
    }
    return;
  }
  std::optional<std::string> data = a.data;
  // The attribute's data wins even when empty; the property is only a substitute.
  if (!data && a.prop_data) {
    if (a.prop_data_is_object) {
      if (a.prop_data->size() < 16) return;
      data = a.prop_data->substr(16);
    } else {
      data = a.prop_data;
    }
  }
  if (!data) return;
  TnefAttachment out;
  const std::optional<std::string>* file = a.long_name ? &a.long_name : &a.short_name;
  out.name = first_base({file, &a.display_name, &a.title}, "attachment");
  // A value without "/" or with white space inside leaves the type unset. "Image/PNG" becomes
  // "image/png".
  if (a.mime && a.mime->find('/') != std::string::npos &&
      a.mime->find_first_of(" \t\r\n") == std::string::npos)
    out.mime = ascii_lower(*a.mime);
  if (a.content_id) {
    std::string_view c = trim(*a.content_id);
    if (!c.empty() && c.front() == '<') c.remove_prefix(1);
    if (!c.empty() && c.back() == '>') c.remove_suffix(1);
    c = trim(c);
    if (!c.empty()) out.content_id = std::string(c);
  }
  out.bytes = std::move(*data);
  list.push_back(std::move(out));
}

}  // namespace

std::optional<TnefContents> decode_tnef(std::string_view b, int depth) {
  // At least six bytes remain past this check, so starting at p = 6 keeps b.size() - p from
  // wrapping.
  if (b.size() <= 5 || u32(b, 0) != kSignature) return std::nullopt;
  TnefContents out;
  std::uint32_t codepage = 1252;
  std::optional<std::uint32_t> internet_cpid;
  std::optional<std::string> plain, rtf, html;
  std::optional<Pending> current;
  std::size_t p = 6;
  // Each attribute is a level byte, a four-byte id, a four-byte length, the data and two more
  // bytes. A truncated one ends the loop and what came before is kept.
  for (std::size_t n = 0; n < kMaxAttributes && b.size() - p >= 5 && out.attachments.size() < kMaxAttachments; ++n) {
    const auto level = static_cast<unsigned char>(b[p]);
    const std::uint32_t id = u32(b, p + 1);
    p += 5;
    if (b.size() - p < 4) break;
    const std::uint32_t len = u32(b, p);
    p += 4;
    if (len > b.size() - p) break;
    std::string_view data = b.substr(p, len);
    p += len;
    // The two bytes after the data are skipped unread; at the end of the stream they may be
    // missing.
    p += b.size() - p < 2 ? b.size() - p : 2;
    switch (id) {
      case attOemCodepage:
        if (data.size() >= 4) codepage = u32(data, 0);
        break;
      case attAttachRendData:
        // This attribute opens a new attachment, so the previous one is completed first.
        if (current) push_tnef_attachment(out.attachments, *current, depth);
        current = Pending{};
        break;
      case attAttachTitle:
        // Data may come before any opening attribute; it then starts an attachment of its own
        // accord.
        if (!current) current = Pending{};
        current->title = decode_cp(up_to_zero(data), codepage);
        break;
      case attAttachData:
        if (!current) current = Pending{};
        current->data = std::string(data);
        break;
      case attBody: {
        std::string t = decode_cp(up_to_zero(data), codepage);
        // Replaces a body taken from a property, and a later property does not replace it, so the
        // attribute wins in either order.
        plain = std::move(t);
        break;
      }
      case attMAPIProps:
        if (level != 1) break;
        for (const Prop& pr : read_props(data)) {
          if (pr.id == 0x3FDE && pr.value.size() >= 4) internet_cpid = u32(pr.value, 0);
          else if (pr.id == 0x1000 && !plain) plain = mapi_string_value(pr, codepage);
          else if (pr.id == 0x1009 && pr.type == 258) rtf = pr.value;
          else if (pr.id == 0x1013 && (pr.type == 30 || pr.type == 258)) html = pr.value;
        }
        break;
      case attAttachment:
        if (!current) current = Pending{};
        for (const Prop& pr : read_props(data)) {
          switch (pr.id) {
            case 0x3001: current->display_name = mapi_string_value(pr, codepage); break;
            case 0x3701:
              if (pr.type == 258 || pr.type == 13) {
                current->prop_data = pr.value;
                current->prop_data_is_object = pr.type == 13;
              }
              break;
            case 0x3704: current->short_name = mapi_string_value(pr, codepage); break;
            case 0x3705:
              if (pr.value.size() >= 4) current->method = u32(pr.value, 0);
              break;
            case 0x3707: current->long_name = mapi_string_value(pr, codepage); break;
            case 0x370E: current->mime = mapi_string_value(pr, codepage); break;
            case 0x3712: current->content_id = mapi_string_value(pr, codepage); break;
            default: break;
          }
        }
        break;
      default: break;
    }
  }
  // No further attribute closes the last attachment.
  if (current) push_tnef_attachment(out.attachments, *current, depth);

  std::optional<base::text::RtfText> rtf_text;
  // Decompresses only when a body is needed from RTF, and keeps the result for the second use.
  // Null when there is no RTF or it cannot be decompressed.
  auto rtf_once = [&]() -> const base::text::RtfText* {
    if (!rtf_text && rtf) {
      if (auto doc = base::text::decompress_rtf(*rtf)) rtf_text = base::text::rtf_to_text(*doc);
    }
    return rtf_text ? &*rtf_text : nullptr;
  };
  // A blank plain body counts as missing and lets the RTF text take its place.
  if (plain && !trim(*plain).empty()) out.text = std::string(trim(*plain));
  else if (const auto* r = rtf_once(); r && !trim(r->text).empty()) out.text = r->text;
  if (html) {
    // Decoded after the loop so that internet_cpid applies wherever its property stood in the
    // stream.
    std::string h = decode_cp(up_to_zero(*html), internet_cpid.value_or(codepage));
    if (!trim(h).empty()) out.html = std::move(h);
  }
  if (!out.html)
    if (const auto* r = rtf_once(); r && r->html) out.html = r->html;
  return out;
}

}  // namespace kelv::core::mail::mime
