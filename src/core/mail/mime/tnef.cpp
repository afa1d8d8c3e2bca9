#include "core/mail/mime/tnef.h"

#include <cstdint>

#include "core/mail/mime/encode.h"
#include "core/mail/text/rtf.h"

namespace kelv::core::mail::mime {
namespace {

constexpr std::uint32_t kSignature = 0x223E9F78;
constexpr std::size_t kMaxAttachments = 1000;

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = static_cast<std::uint8_t>(b_[i_++]);
    return true;
  }
  bool u16(std::uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
    i_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = byte(0) | byte(1) << 8 | byte(2) << 16 | static_cast<std::uint32_t>(byte(3)) << 24;
    i_ += 4;
    return true;
  }
  bool take(std::size_t n, std::string_view& out) {
    if (left() < n) return false;
    out = b_.substr(i_, n);
    i_ += n;
    return true;
  }
  bool skip(std::size_t n) {
    if (left() < n) return false;
    i_ += n;
    return true;
  }
  std::size_t left() const { return b_.size() - i_; }

 private:
  std::uint32_t byte(std::size_t k) const { return static_cast<unsigned char>(b_[i_ + k]); }
  std::string_view b_;
  std::size_t i_ = 0;
};

std::string c_string(std::string_view s) {
  auto nul = s.find('\0');
  return utf8_lossy(s.substr(0, nul));
}

std::string utf16le_to_utf8(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    char32_t u = static_cast<unsigned char>(s[i]) | static_cast<unsigned char>(s[i + 1]) << 8;
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
      char32_t lo = static_cast<unsigned char>(s[i + 2]) | static_cast<unsigned char>(s[i + 3]) << 8;
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else {
        u = 0xFFFD;
      }
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

struct MapiValue {
  std::uint16_t id = 0;
  std::uint16_t type = 0;
  std::string_view data;  // first value of a variable-size property
};

// MAPI property stream (MS-OXTNEF 2.1.3.4). Gives false when malformed.
bool read_mapi(std::string_view b, std::vector<MapiValue>& out) {
  Reader r(b);
  std::uint32_t count;
  if (!r.u32(count)) return false;
  for (std::uint32_t k = 0; k < count && k < 10000; ++k) {
    std::uint16_t type, id;
    if (!r.u16(type) || !r.u16(id)) return false;
    if (id >= 0x8000) {  // named property: GUID, kind, id or name
      std::uint32_t kind;
      if (!r.skip(16) || !r.u32(kind)) return false;
      if (kind == 0) {
        if (!r.skip(4)) return false;
      } else {
        std::uint32_t len;
        if (!r.u32(len) || !r.skip((static_cast<std::size_t>(len) + 3) & ~std::size_t{3})) return false;
      }
    }
    bool multi = type & 0x1000;
    std::uint16_t base = type & 0x0FFF;
    std::uint32_t values = 1;
    std::size_t fixed = 0;
    switch (base) {
      case 0x0002: case 0x0003: case 0x0004: case 0x000A: case 0x000B: fixed = 4; break;
      case 0x0005: case 0x0006: case 0x0007: case 0x0014: case 0x0040: fixed = 8; break;
      case 0x0048: fixed = 16; break;
      case 0x001E: case 0x001F: case 0x0102: case 0x000D: fixed = 0; break;
      default: return false;
    }
    if (multi || fixed == 0) {
      if (!r.u32(values) || values > 100000) return false;
    }
    MapiValue mv{id, base, {}};
    for (std::uint32_t v = 0; v < values; ++v) {
      if (fixed) {
        std::string_view d;
        if (!r.take(fixed, d)) return false;
        if (v == 0) mv.data = d;
      } else {
        std::uint32_t len;
        std::string_view d;
        if (!r.u32(len) || !r.take(len, d) || !r.skip(((len + 3) & ~3u) - len)) return false;
        if (v == 0) mv.data = d;
      }
    }
    out.push_back(mv);
  }
  return true;
}

std::string mapi_text(const MapiValue& v) {
  if (v.type == 0x001F) return utf16le_to_utf8(v.data);
  return c_string(v.data);
}

}  // namespace

std::optional<TnefContents> parse_tnef(std::string_view bytes) {
  if (bytes.size() < 6) return std::nullopt;
  Reader r(bytes);
  std::uint32_t sig;
  r.u32(sig);
  if (sig != kSignature) return std::nullopt;
  r.skip(2);  // legacy key
  TnefContents out;
  TnefAttachment* cur = nullptr;
  std::optional<std::string> rtf;  // compressed RTF body, decompressed
  while (r.left() > 0) {
    std::uint8_t level;
    std::uint32_t attr, len;
    std::string_view data;
    std::uint16_t checksum;
    if (!r.u8(level) || !r.u32(attr) || !r.u32(len) || !r.take(len, data) || !r.u16(checksum)) break;
    std::uint16_t id = attr & 0xFFFF;
    if (level == 2) {
      if (id == 0x9002) {  // attAttachRendData: a new attachment
        if (out.attachments.size() >= kMaxAttachments) break;
        out.attachments.emplace_back();
        cur = &out.attachments.back();
      } else if (cur && id == 0x8010) {  // attAttachTitle
        if (cur->name.empty()) cur->name = c_string(data);
      } else if (cur && id == 0x800F) {  // attAttachData
        cur->bytes = std::string(data);
      } else if (cur && id == 0x9005) {  // attAttachment: MAPI properties
        std::vector<MapiValue> props;
        read_mapi(data, props);
        for (const auto& p : props) {
          if (p.id == 0x3707 && (p.type == 0x1E || p.type == 0x1F)) cur->name = mapi_text(p);
          if (p.id == 0x370E && (p.type == 0x1E || p.type == 0x1F)) cur->mime = mapi_text(p);
          if (p.id == 0x3712 && (p.type == 0x1E || p.type == 0x1F)) cur->content_id = mapi_text(p);
          if (p.id == 0x3701 && p.type == 0x0102 && cur->bytes.empty()) cur->bytes = std::string(p.data);
        }
      }
    } else if (level == 1) {
      if (id == 0x800C) {  // attBody
        out.text = c_string(data);
      } else if (id == 0x9003) {  // attMsgProps
        std::vector<MapiValue> props;
        read_mapi(data, props);
        for (const auto& p : props) {
          if (p.id == 0x1013 && (p.type == 0x0102 || p.type == 0x1E || p.type == 0x1F))
            out.html = p.type == 0x1F ? utf16le_to_utf8(p.data) : utf8_lossy(p.data);
          if (p.id == 0x1000 && (p.type == 0x1E || p.type == 0x1F) && !out.text) out.text = mapi_text(p);
          if (p.id == 0x1009 && p.type == 0x0102) rtf = text::decompress_rtf(p.data);
        }
      }
    }
  }
  // An RTF body gives the text (and the HTML it encapsulates) when the
  // container has no plain or HTML body of its own.
  if (rtf) {
    auto r = text::rtf_to_text(*rtf);
    if (!out.text && !r.text.empty()) out.text = std::move(r.text);
    if (!out.html && r.html) out.html = std::move(r.html);
  }
  // Attachments without name and bytes (such as embedded OLE objects we do
  // not read) are not listed.
  std::erase_if(out.attachments, [](const TnefAttachment& a) { return a.name.empty() && a.bytes.empty(); });
  for (auto& a : out.attachments)
    if (a.name.empty()) a.name = "attachment";
  return out;
}

}  // namespace kelv::core::mail::mime
