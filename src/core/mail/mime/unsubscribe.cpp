/*
 * Turns a message's List-Unsubscribe headers into an offer and chooses how to act on it.
 * unsubscribe_offer reads the raw headers, has parse_list_unsubscribe pick at most one https URL
 * and one mailto address, and sets signed_ from what the DKIM signatures list. The functions that
 * choose a method, build the mail or judge one-click work from that record alone. No signature is
 * verified here: signed_ says only that the headers are named in one, and the verdict comes from
 * AuthResults.
 */
#include "core/mail/mime/unsubscribe.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>

#include "core/mail/mime/address.h"
#include "core/mail/mime/encode.h"
#include "base/text/header_text.h"
#include "base/text/small_text.h"

namespace kelv::core::mail::mime {
namespace {

bool is_space_byte(unsigned char c) { return (c >= 9 && c <= 13) || c == ' '; }

// Removes ASCII and Unicode white space.
std::string strip_white(std::string_view s) {
  // White space goes from the middle too, not just the ends. A multi-byte character is white space
  // when trim_unicode leaves nothing of it; substr clamps a sequence cut off at the end.
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (is_space_byte(c)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      auto piece = s.substr(i, len);
      if (trim_unicode(piece).empty()) {
        i += piece.size();
        continue;
      }
      out += piece;
      i += piece.size();
      continue;
    }
    out += static_cast<char>(c);
    ++i;
  }
  return out;
}

// One part of a parsed URL; nothing when curl has none.
std::optional<std::string> url_part(CURLU* u, CURLUPart part) {
  // curl allocates the string, so it is copied and then released with curl_free.
  char* p = nullptr;
  if (curl_url_get(u, part, &p, 0) != CURLUE_OK || !p) return std::nullopt;
  std::string v = p;
  curl_free(p);
  return v;
}

}  // namespace

// With flags 0 curl neither guesses a missing scheme nor accepts one it does not support. The
// handle is released whether or not parsing succeeds.
std::optional<Url> parse_url(const std::string& text) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<Url> out;
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    Url r;
    if (auto v = url_part(u, CURLUPART_URL)) r.serialised = std::move(*v);
    if (auto v = url_part(u, CURLUPART_SCHEME)) r.scheme = std::move(*v);
    if (auto v = url_part(u, CURLUPART_HOST)) r.host = std::move(*v);
    if (url_part(u, CURLUPART_USER) || url_part(u, CURLUPART_PASSWORD)) r.has_user = true;
    out = std::move(r);
  }
  curl_url_cleanup(u);
  return out;
}

// Escapes can spell any bytes, so the UTF-8 repair has to follow the decoding.
std::string percent_decode_lossy(std::string_view text) {
  return utf8_lossy(base::text::percent_decode_bytes(text));
}

// `limit` counts kept characters, not bytes, and removed controls do not count. Trimming comes
// last, so the result can be shorter; nothing is returned when it is empty.
std::optional<std::string> clean_mailto_text(std::string_view text, std::size_t limit, bool keep_lf) {
  std::string out;
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < text.size() && kept < limit) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > text.size()) len = text.size() - i;
    auto piece = text.substr(i, len);
    i += len;
    bool control = c < 0x20 || c == 0x7F ||
                   (len == 2 && c == 0xC2 && static_cast<unsigned char>(piece[1]) >= 0x80 &&
                    static_cast<unsigned char>(piece[1]) <= 0x9F);
    // With keep_lf only LF survives, so CR LF becomes LF. Without it the text stays on one line,
    // as a subject must.
    if (control && !(keep_lf && c == '\n')) continue;
    out += piece;
    ++kept;
  }
  auto t = trim_unicode(out);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Goes through the <...> entries in order and keeps the first acceptable one of each kind; a
// refused entry does not stop the search. Text outside the brackets is ignored.
std::optional<Unsubscribe> parse_list_unsubscribe(std::string_view value, const std::optional<std::string>& post) {
  Unsubscribe u;
  bool any = false;
  std::size_t pos = 0;
  while (true) {
    auto lt = value.find('<', pos);
    if (lt == std::string_view::npos) break;
    auto gt = value.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    // Moved on before any `continue`, so each round makes progress.
    pos = gt + 1;
    // Folding can put white space inside a long URL.
    auto cand = strip_white(value.substr(lt + 1, gt - lt - 1));
    if (cand.size() < 7) continue;
    if (istarts_with(cand, "https://")) {
      if (u.https || cand.size() > 2000) continue;
      auto url = parse_url(cand);
      if (!url || ascii_lower(url->scheme) != "https" || url->has_user || url->host.empty() ||
          !is_public_host(url->host))
        continue;
      // Keeps curl's own form of the URL, the one whose parts were just checked, rather than the
      // header's text.
      u.https = url->serialised;
      any = true;
    } else if (istarts_with(cand, "mailto:")) {
      if (u.mailto) continue;
      std::string_view rest = std::string_view(cand).substr(7);
      auto q = rest.find('?');
      // Split at "?" before decoding, so an escaped "%3F" stays part of the address.
      auto addr = percent_decode_lossy(rest.substr(0, q));
      auto at = addr.rfind('@');
      bool ok = at != std::string::npos && at != 0 && addr.substr(at + 1).find('.') != std::string::npos &&
                addr.size() <= 254;
      if (ok) {
        for (std::size_t i = 0; i < addr.size(); ++i) {
          auto c = static_cast<unsigned char>(addr[i]);
          if (c < 0x20 || c == 0x7F || std::string_view("\"(),;<> ").find(static_cast<char>(c)) != std::string_view::npos)
            ok = false;
          if (c == 0xC2 && i + 1 < addr.size() && static_cast<unsigned char>(addr[i + 1]) <= 0x9F) ok = false;
        }
        // Any white space, Unicode included, makes the stripped copy shorter.
        if (ok && strip_white(addr).size() != addr.size()) ok = false;
        if (ok && !parse_bare_address(addr)) ok = false;
      }
      if (!ok) continue;
      u.mailto = addr;
      any = true;
      if (q != std::string_view::npos) {
        auto query = rest.substr(q + 1);
        std::size_t s = 0;
        // `<=` lets an empty last pair, as after a trailing "&", pass through once. Pairs are
        // split before decoding, so "body=a%26b" gives "a&b".
        while (s <= query.size()) {
          auto amp = query.find('&', s);
          auto pair = query.substr(s, amp == std::string_view::npos ? std::string_view::npos : amp - s);
          auto eq = pair.find('=');
          if (eq != std::string_view::npos) {
            auto key = ascii_lower(pair.substr(0, eq));
            auto val = percent_decode_lossy(pair.substr(eq + 1));
            if (key == "subject") u.mailtoSubject = clean_mailto_text(val, 200, false);
            else if (key == "body") u.mailtoBody = clean_mailto_text(val, 1000, true);
          }
          if (amp == std::string_view::npos) break;
          s = amp + 1;
        }
      }
    }
  }
  if (!any) return std::nullopt;
  // One-click needs an accepted https URL as well as the exact Post value, compared without white
  // space or case.
  u.oneClick = u.https && post && iequals(strip_white(*post), "List-Unsubscribe=One-Click");
  return u;
}

// True when a single signature lists every header needed. "h=From:List-Unsubscribe" is enough
// without a Post header but not with one, and names from two signatures are not combined.
bool unsubscribe_signed(const std::vector<std::string>& dkim_values, bool has_post) {
  for (const auto& sig : dkim_values) {
    std::size_t s = 0;
    while (s <= sig.size()) {
      auto semi = sig.find(';', s);
      std::string_view tag = std::string_view(sig).substr(s, semi == std::string::npos ? std::string::npos : semi - s);
      auto eq = tag.find('=');
      if (eq != std::string_view::npos && iequals(trim_ascii(tag.substr(0, eq)), "h")) {
        bool unsub = false, unsub_post = false;
        auto list = tag.substr(eq + 1);
        std::size_t b = 0;
        while (b <= list.size()) {
          auto colon = list.find(':', b);
          // Folded lists have white space around or within names.
          auto name = ascii_lower(strip_white(list.substr(b, colon == std::string_view::npos ? std::string_view::npos : colon - b)));
          if (name == "list-unsubscribe") unsub = true;
          if (name == "list-unsubscribe-post") unsub_post = true;
          if (colon == std::string_view::npos) break;
          b = colon + 1;
        }
        if (unsub && (!has_post || unsub_post)) return true;
        break;  // the first "h" tag decides for this signature
      }
      if (semi == std::string::npos) break;
      s = semi + 1;
    }
  }
  return false;
}

// A plain https link comes after mailto because it is returned as a Link, not as a one-click
// request.
MethodChoice unsubscribe_method(const Unsubscribe& u) {
  if (u.https && u.oneClick) return {UnsubscribeMethod::OneClick, u.https};
  if (u.mailto) return {UnsubscribeMethod::Mailto, std::nullopt};
  if (u.https) return {UnsubscribeMethod::Link, u.https};
  return {};
}

// A missing offer, authentication record or DKIM result counts as no, as does any DKIM result
// other than exactly "pass".
bool one_click_trusted(const std::optional<Unsubscribe>& u, const std::optional<AuthResults>& auth,
                       FolderRole folder_role) {
  return u && u->signed_ && auth && auth->dkim && *auth->dkim == "pass" && folder_role != FolderRole::Spam;
}

std::optional<NewEmail> mailto_unsubscribe_message(const Unsubscribe& u) {
  if (!u.mailto) return std::nullopt;
  NewEmail m;
  m.to = {*u.mailto};
  m.subject = u.mailtoSubject.value_or("unsubscribe");
  m.bodyText = u.mailtoBody.value_or("unsubscribe");
  return m;
}

// Unfolds the first header of this name whose value is valid UTF-8; invalid ones are passed over.
// "a,", a line break and "  b" give "a, b". A blank header gives an empty string, not nothing.
std::optional<std::string> raw_header_text(const ParsedMessage& m, std::string_view name) {
  for (const auto& h : m.headers()) {
    if (!iequals(h.name, name) || !is_valid_utf8(h.raw_value)) continue;
    std::string out;
    std::size_t s = 0;
    const auto& v = h.raw_value;
    while (s <= v.size()) {
      auto e = v.find_first_of("\r\n", s);
      auto piece = trim_unicode(std::string_view(v).substr(s, e == std::string::npos ? std::string::npos : e - s));
      if (!piece.empty()) {
        if (!out.empty()) out += ' ';
        out += piece;
      }
      if (e == std::string::npos) break;
      s = e + 1;
    }
    return out;
  }
  return std::nullopt;
}

std::optional<Unsubscribe> unsubscribe_offer(const ParsedMessage& m) {
  auto lu = raw_header_text(m, "List-Unsubscribe");
  if (!lu) return std::nullopt;
  auto post = raw_header_text(m, "List-Unsubscribe-Post");
  auto u = parse_list_unsubscribe(*lu, post);
  if (!u) return std::nullopt;
  std::vector<std::string> dkim;
  for (const auto& h : m.headers()) {
    if (!base::text::is_dkim_signature_name(h.name)) continue;
    std::string v;
    // Only the line breaks go; blanks left by folding are handled when the tags are read.
    for (char c : h.raw_value)
      if (c != '\r' && c != '\n') v += c;
    dkim.push_back(std::move(v));
  }
  // A blank Post header counts as absent, so the signature need not list it.
  u->signed_ = unsubscribe_signed(dkim, post && !post->empty());
  return u;
}

}  // namespace kelv::core::mail::mime
