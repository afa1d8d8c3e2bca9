/*
 * Turns text from messages into file names, MIME types, folder roles, header values and JSON, and
 * tells public hosts from local ones. Most functions stand alone and answer unrecognised input
 * with a default such as "attachment", "other" or "application/octet-stream". The order of tests
 * matters in several of them: is_public_host tries an IP literal, then the looser numeric IPv4
 * forms, and only then treats the text as a name.
 */
#include "base/text/neighbour_helpers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/text/header_text.h"
#include "base/text/public_address.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"

namespace kelv::base::text {

namespace {

// A gap is only remembered when white space is met and written when the next visible character
// arrives. Leading white space leaves pending false because out is still empty, and a trailing gap
// is not written: "  a \t b " becomes "a b".
std::string collapse_white(std::string_view s) {
  std::string out;
  bool pending = false;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(s, pos);
    if (is_white_space(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out.append(s.substr(start, pos - start));
  }
  return out;
}

// Counts code points rather than bytes, so the cut falls between characters and does not split a
// UTF-8 sequence. A text shorter than n comes back whole.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < s.size() && count < n) {
    next_code_point(s, pos);
    ++count;
  }
  return std::string(s.substr(0, pos));
}

}  // namespace

std::string cert_fingerprint_text(std::string_view bytes) {
  const std::string hex = hex_upper(bytes);
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (i > 0) out += ':';
    // Each step takes the two digits of one byte: the bytes 0x0A 0xFF become "0A:FF". Empty input
    // gives an empty text.
    out.append(hex, i, 2);
  }
  return out;
}

bool is_emoji_token(std::string_view token) {
  const auto cps = code_points(token);
  // The limit counts code points, not visible symbols, since one emoji may be a sequence of
  // several joined ones. Within the limit, a single matching code point anywhere is enough, so a
  // token with letters beside an emoji passes too.
  if (cps.size() > 16) return false;
  for (char32_t c : cps) {
    if ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2B00 && c <= 0x2BFF) ||
        (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2600 && c <= 0x27BF)) {
      return true;
    }
    switch (c) {
      case 0xA9: case 0xAE: case 0x203C: case 0x2049: case 0x20E3: case 0x2122: case 0x2139: case 0x2934:
      case 0x2935: case 0x3030: case 0x303D: case 0x3297: case 0x3299:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool is_disposition_notification(std::string_view raw_headers) {
  return is_disposition_notification(HeaderFields(raw_headers));
}

bool is_disposition_notification(const HeaderFields& headers) {
  for (const auto& v : headers.values("Content-Type")) {
    // A substring test on the whole value covers both "message/disposition-notification" and a
    // "multipart/report" whose report-type parameter is "disposition-notification".
    if (lower_full(v).find("disposition-notification") != std::string::npos) return true;
  }
  return false;
}

std::string eml_file_name(const std::optional<std::string>& subject) {
  if (!subject) return "message.eml";
  // Cut after collapsing: a space that falls on the cut stays, as the name
  // is the first 80 characters of the cleaned subject.
  const std::string cleaned = first_chars(collapse_white(file_name_spaces(*subject)), 80);
  // A subject that held only white space ends here and gets the same name as a missing subject, so
  // the result is not a bare ".eml".
  if (cleaned.empty()) return "message.eml";
  return cleaned + ".eml";
}

std::string safe_file_name(std::string_view name) {
  // Both separators count whatever the platform, as the sender may have used either:
  // "C:\tmp\a.pdf" and "/tmp/a.pdf" both give "a.pdf".
  const auto cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  const std::string out = rewrite_code_points(name, [](char32_t c) { return is_control_or_format(c) ? 0 : c; });
  const std::string_view t = trim_unicode_space(out);
  // Names made only of dots are replaced because "." and ".." stand for directories. The test runs
  // after cleaning and trimming, since removing characters can leave just dots or nothing.
  if (t.empty() || t.find_first_not_of('.') == std::string_view::npos) return "attachment";
  return std::string(t);
}

std::string mime_from_file_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // Both a missing dot and a dot at the very end mean there is no extension. Only the part after
  // the last dot is looked up, so "a.tar.gz" is judged by "gz", which is not in the table, and
  // gets the default.
  if (dot == std::string_view::npos || dot + 1 >= name.size()) return "application/octet-stream";
  const std::string ext = ascii_lower(name.substr(dot + 1));
  struct Pair {
    std::string_view ext;
    std::string_view mime;
  };
  static constexpr Pair kTypes[] = {
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"pdf", "application/pdf"}, {"doc", "application/msword"},
      {"xls", "application/vnd.ms-excel"}, {"ppt", "application/vnd.ms-powerpoint"}, {"txt", "text/plain"},
      {"csv", "text/csv"}, {"rtf", "application/rtf"}, {"zip", "application/zip"}, {"png", "image/png"},
      {"gif", "image/gif"}, {"bmp", "image/bmp"}, {"ics", "text/calendar"}, {"vcf", "text/vcard"},
      {"eml", "message/rfc822"},
  };
  for (const auto& p : kTypes) {
    if (p.ext == ext) return std::string(p.mime);
  }
  return "application/octet-stream";
}

std::string folder_role_by_name(std::string_view name) {
  const std::string n = ascii_lower(name);
  // Only the whole name counts as the inbox; "Inbox old" goes on to the substring tests and ends
  // as "other".
  if (n == "inbox") return "inbox";
  const auto has = [&](std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (n.find(w) != std::string::npos) return true;
    return false;
  };
  // Substring tests in this order: "Sent Drafts" is a sent folder,
  // "Éléments envoyés" too (ASCII lower-casing leaves "envoy" intact).
  if (has({"sent", "envoy"})) return "sent";
  if (has({"draft", "brouillon"})) return "drafts";
  if (has({"trash", "corbeille", "deleted"})) return "trash";
  if (has({"spam", "junk", "pourriel"})) return "spam";
  if (has({"archive"})) return "archive";
  return "other";
}

bool is_tnef_attachment(std::string_view file_name, std::string_view mime_type) {
  const std::string m = ascii_lower(mime_type);
  if (m == "application/vnd.ms-tnef" || m == "application/ms-tnef") return true;
  // The file name decides when the MIME type did not, so the part is recognised even when it is
  // labelled "application/octet-stream".
  return ascii_iequals(trim_unicode_space(file_name), "winmail.dat");
}

namespace {

// The numeric IPv4 forms a resolver accepts besides dotted quads ("127.1",
// "0x7f.0.0.1", "2130706433"), one or more trailing dots included: such a
// host is an address, never a name.
bool numeric_v4(std::string_view host, unsigned char out[4]) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  // Requiring a leading digit keeps names such as "face.cafe", made only of hex letters and dots,
  // from being taken for numbers.
  if (host.empty() || host.size() > 64 || host.front() < '0' || host.front() > '9') return false;
  // The character check comes before inet_aton because some implementations accept trailing text
  // after white space; only digits, hex letters, "x" and dots get through.
  for (char c : host)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' ||
          c == '.'))
      return false;
  const std::string h(host);
  in_addr a{};
  if (inet_aton(h.c_str(), &a) == 0) return false;
  std::memcpy(out, &a.s_addr, 4);  // network order
  return true;
}

}  // namespace

bool is_public_host(std::string_view host_in) {
  std::string host(host_in);
  if (auto ip = parse_ip_literal(host)) return is_public_address(*ip);
  if (unsigned char a4[4]; numeric_v4(host, a4)) {
    IpAddress ip;
    std::memcpy(ip.bytes.data(), a4, 4);
    return is_public_address(ip);
  }
  // A colon left at this point belongs neither to a valid IPv6 literal nor to a host name. A host
  // with a port, such as "example.org:80", is therefore refused as well.
  if (host.find(':') != std::string::npos) return false;
  std::string_view d = host;
  while (!d.empty() && d.back() == '.') d.remove_suffix(1);
  // Trailing dots are gone before the tests, so "printer.local." is refused just like
  // "printer.local".
  const std::string lower = ascii_lower(d);
  if (lower.find('.') == std::string::npos || lower == "localhost") return false;
  for (std::string_view suffix : {".localhost", ".local", ".internal"}) {
    if (lower.ends_with(suffix)) return false;
  }
  return true;
}

void write_json_string_array(const std::vector<std::string>& texts, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
    // The array is appended to out, so earlier content stays.
    out += nlohmann::json(texts[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  out += ']';
}

}  // namespace kelv::base::text

namespace kelv::base::text {

std::string content_type_value(const ContentTypeView& ct, bool decoded_text) {
  std::string out = ascii_lower(ct.type) + "/" + (ct.subtype.empty() ? std::string("octet-stream") : ascii_lower(ct.subtype));
  if (decoded_text) out += "; charset=utf-8";
  const auto plain_name = [](std::string_view n) {
    return !n.empty() && std::all_of(n.begin(), n.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
  };
  // A control character or a byte above ASCII has no safe place in a
  // header parameter: such a parameter is left out, never quoted.
  const auto writable_value = [](std::string_view v) {
    // An empty value passes this test, and is_token then rejects it, so it is written as an empty
    // quoted string.
    return std::none_of(v.begin(), v.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b < 0x20 || b >= 0x7F;
    });
  };
  const auto is_token = [](std::string_view v) {
    return !v.empty() && v.find_first_of(" ()<>@,;:\\\"/[]?=") == std::string_view::npos;
  };
  for (const auto& [name, value] : ct.params) {
    const std::string lower = ascii_lower(name);
    // The charset parameter is dropped only for decoded text, where the line above has already
    // written utf-8; for raw bytes the original charset is still needed and is kept.
    if (lower == "name" || (decoded_text && lower == "charset")) continue;
    if (!plain_name(lower) || !writable_value(value)) continue;
    out += "; " + lower + "=";
    if (is_token(value)) {
      out += value;
    } else {
      out += '"';
      // Backslash and quote are escaped so that the value cannot end the quoted string early: a"b
      // is written as "a\"b".
      for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
      }
      out += '"';
    }
  }
  return out;
}

}  // namespace kelv::base::text
