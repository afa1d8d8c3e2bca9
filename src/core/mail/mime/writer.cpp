/*
 * Turns an account, a composed message and its attachments into the bytes of one mail plus the
 * envelope addresses. The header block grows first in a string of its own while addresses, ids and
 * local files are checked, so these failures return before the body is started. Then a
 * multipart/mixed frame is written: an inner multipart with the text and optional HTML, followed
 * by a part for each attachment. Free text and lists in headers pass through fold_tokens, while
 * part bodies pass through write_single_part, which relies on its caller for an encoding that fits
 * the bytes. The entry points that deal in ids wrap build_outgoing_message, and the last of them
 * reads the Message-ID back out of the finished header.
 */
#include "core/mail/mime/writer.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/mail/mime/address.h"
#include "core/mail/mime/date.h"
#include "core/mail/mime/encode.h"
#include "base/text/flowed.h"
#include "core/records/bcc.h"
#include "base/texts/coded_text.h"

namespace kelv::core::mail::mime {
namespace {

// A soft limit: fold_tokens breaks only between tokens, so a single token longer than this still
// gets a line that passes it.
constexpr std::size_t kFoldWidth = 76;
// A token longer than this cannot be folded into a legal line; such values
// go out as encoded words (text) or are refused (identifiers).
constexpr std::size_t kMaxToken = 900;

// Writes "Name: t1 t2 ..." folding before the separating space whenever the
// line would pass kFoldWidth. Unfolding (removing CR LF) gives the tokens
// joined by single spaces back.
void fold_tokens(std::string& out, std::string_view name, const std::vector<std::string>& tokens) {
  out += name;
  out += ':';
  std::size_t col = name.size() + 1;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    // The first token stays on the name's line whatever its length, so that line is not left with
    // a bare name. For "Subject", col starts at 8: a first token of 60 brings it to 69, a second
    // of 7 would make 77 and is folded, one of 6 makes 76 and stays.
    if (i > 0 && col + 1 + t.size() > kFoldWidth) {
      out += "\r\n";
      col = 0;
    }
    out += ' ';
    out += t;
    col += 1 + t.size();
  }
  if (tokens.empty()) out += ' ';
  out += "\r\n";
}

// Runs of spaces survive: "a  b" gives "a", "" and "b", which fold_tokens joins back with both
// spaces. Empty input gives one empty token, not an empty list.
std::vector<std::string> split_spaces(std::string_view v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto sp = v.find(' ', start);
    out.emplace_back(v.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  return out;
}

// Unstructured header text (Subject, free values): printable ASCII goes out
// as it is, folded at its spaces; anything else (non-ASCII, control
// characters, line breaks, text that would read as an encoded word, words
// too long to fold) goes out as encoded words.
void write_unstructured(std::string& out, std::string_view name, std::string_view value) {
  bool plain = is_printable_ascii(value) && value.find("=?") == std::string_view::npos;
  std::vector<std::string> tokens;
  if (plain) {
    tokens = split_spaces(value);
    for (const auto& t : tokens)
      if (t.size() > kMaxToken) plain = false;
  }
  if (!plain) tokens = encoded_words(value);
  // An empty value ends up with no tokens whichever branch ran, and fold_tokens then writes the
  // name, the colon and one space.
  if (value.empty()) tokens.clear();
  fold_tokens(out, name, tokens);
}

void write_mailboxes(std::string& out, std::string_view name, const std::vector<Mailbox>& boxes) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    auto t = mailbox_header_tokens(boxes[i]);
    // The comma is glued to the mailbox's last token, so a fold can fall after it but not before
    // it. This needs mailbox_header_tokens to return at least one token for each mailbox.
    if (i + 1 < boxes.size()) t.back() += ',';
    for (auto& x : t) tokens.push_back(std::move(x));
  }
  fold_tokens(out, name, tokens);
}

// A Message-ID that may be written in a header: printable ASCII without
// spaces, and short enough for a line.
bool writable_id(std::string_view id) {
  if (id.size() > kMaxToken) return false;
  for (unsigned char c : id)
    if (c <= 0x20 || c > 0x7E) return false;
  return true;
}

// The token alphabet of RFC 2045: no space, control character, byte above 0x7E or listed
// separator. parse_mime_type uses it both to validate names and to decide whether a value needs
// quotes.
bool is_token_char(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) == std::string_view::npos;
}

// Adds a CR only where an LF has none before it, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and text
// already in CR LF is unchanged. A CR without an LF passes through as it is;
// text_transfer_encoding has by then ruled out 7bit for such text.
std::string flowed_lf_to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool has_long_line(std::string_view b) {
  std::size_t cnt = 0;
  for (char c : b) {
    if (c == '\n') {
      if (cnt > 75) return true;
      // The count restarts at 1, not 0, so a first line may hold 75 characters but a later one 74.
      // A CR before the LF counts as a character too.
      cnt = 1;
    } else {
      ++cnt;
    }
  }
  // Covers a last line that no LF ends.
  return cnt > 75;
}

// True when more than a third of the bytes are control characters, DEL or non-ASCII. CR and LF
// count among them, tab does not. With 9 bytes, 3 odd ones give 9 > 9, false; 4 give 12 > 9, true.
// Empty input gives false.
bool mostly_binary(std::string_view b) {
  std::size_t odd = 0;
  for (unsigned char c : b)
    if ((c < 0x20 && c != '\t') || c > 0x7E) ++odd;
  return odd * 3 > b.size();
}

std::string_view encoding_name(TransferEncoding e) {
  switch (e) {
    case TransferEncoding::SevenBit: return "7bit";
    case TransferEncoding::QuotedPrintable: return "quoted-printable";
    case TransferEncoding::Base64: return "base64";
    case TransferEncoding::EightBit: return "8bit";
  }
  return "base64";
}

std::string encode_body(std::string_view crlf_body, TransferEncoding e) {
  switch (e) {
    case TransferEncoding::QuotedPrintable: return qp_encode(crlf_body);
    case TransferEncoding::Base64: return base64_encode(crlf_body, 76);
    // 7bit and 8bit change nothing, so the caller must already know that the body meets their
    // limits on line length, line ends and byte values.
    default: return std::string(crlf_body);
  }
}

// The RFC 2231 filename parameter, split into numbered continuations.
std::vector<std::string> rfc2231_filename(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::vector<std::string> chunks;
  // The charset prefix, with an empty language between the quotes, belongs to the whole value and
  // so stands only in the first chunk. It takes 7 of that chunk's 54 characters, leaving 47 for
  // the name.
  std::string cur = "utf-8''";
  for (unsigned char c : name) {
    std::string piece;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) piece = static_cast<char>(c);
    else piece = {'%', hex[c >> 4], hex[c & 15]};
    // A piece moves to the next chunk whole, so a "%C3" is not cut in two. With 54 characters, a
    // continuation line is a space, "filename*0*=", the chunk and ";", 68 in all, which fits
    // kFoldWidth.
    if (cur.size() + piece.size() > 54) {
      chunks.push_back(std::move(cur));
      cur.clear();
    }
    cur += piece;
  }
  chunks.push_back(std::move(cur));
  std::vector<std::string> out;
  // A single chunk takes the unnumbered form "filename*=". Several are numbered from 0, and each
  // but the last ends in the semicolon that separates parameters. The star before "=" marks a
  // chunk as percent-encoded.
  if (chunks.size() == 1) {
    out.push_back("filename*=" + chunks[0]);
  } else {
    for (std::size_t i = 0; i < chunks.size(); ++i)
      out.push_back("filename*" + std::to_string(i) + "*=" + chunks[i] + (i + 1 < chunks.size() ? ";" : ""));
  }
  return out;
}

std::string disposition_header(std::string_view name) {
  std::vector<std::string> tokens{"attachment;"};
  // Names of up to 880 printable ASCII bytes go out as a quoted string, longer or other names in
  // the RFC 2231 form. The quoted form is one token, so a name with spaces is not folded inside
  // its quotes, even if the line passes kFoldWidth.
  if (is_printable_ascii(name) && name.size() <= kMaxToken - 20) {
    std::string q = "filename=\"";
    for (char c : name) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    q += '"';
    tokens.push_back(std::move(q));
  } else {
    for (auto& t : rfc2231_filename(name)) tokens.push_back(std::move(t));
  }
  std::string out;
  fold_tokens(out, "Content-Disposition", tokens);
  return out;
}

// Body texts pass a null disposition_name and get no Content-Disposition. Nothing is written after
// the body: the caller starts the next delimiter with the CR LF that ends it.
void write_single_part(std::string& out, std::string_view content_type, const std::string* disposition_name,
                       std::string_view body, TransferEncoding enc) {
  fold_tokens(out, "Content-Type", split_spaces(content_type));
  if (disposition_name) out += disposition_header(*disposition_name);
  out += "Content-Transfer-Encoding: ";
  out += encoding_name(enc);
  out += "\r\n\r\n";
  out += encode_body(body, enc);
}

void write_text_part(std::string& out, std::string_view content_type, std::string_view text) {
  // The encoding is chosen on the text before conversion, so added CRs count neither towards line
  // length nor towards the share of odd bytes. The choice still holds afterwards, because
  // conversion only completes line ends.
  auto enc = text_transfer_encoding(text);
  write_single_part(out, content_type, nullptr, flowed_lf_to_crlf(text), enc);
}

// Ends with the empty line that closes the part's headers. The caller writes each "--boundary"
// line and the closing "--boundary--".
void open_multipart(std::string& out, std::string_view kind, const std::string& boundary) {
  out += "Content-Type: multipart/";
  out += kind;
  out += ";\r\n boundary=\"";
  out += boundary;
  out += "\"\r\n\r\n";
}

CoreError read_error(const std::string& path, int e) {
  auto msg = std::error_code(e, std::generic_category()).message();
  return CoreError::invalid(base::texts::coded(base::texts::CoreText::Mime_reading_attachment, path, msg));
}

Result<Bytes> read_file(const std::string& path) {
  // Cleared so that a value found after a failure does not stem from an earlier call. Where the
  // stream leaves errno at 0, ENOENT or EIO stands in, so the error text has a cause to show.
  errno = 0;
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return fail(read_error(path, errno ? errno : ENOENT));
  // The file was opened at its end, so the position is its size. If fewer bytes can then be read,
  // the read fails and an error is returned, not a short attachment. An empty file gives empty
  // data.
  auto size = f.tellg();
  if (size < 0) return fail(read_error(path, EIO));
  Bytes data(static_cast<std::size_t>(size), '\0');
  f.seekg(0);
  if (!f.read(data.data(), size)) return fail(read_error(path, errno ? errno : EIO));
  return data;
}

}  // namespace

TransferEncoding text_transfer_encoding(std::string_view text) {
  bool ascii = true, stray = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) ascii = false;
    // NUL and a CR that no LF follows cannot travel as 7bit (RFC 5322 2.3);
    // quoted-printable carries them as =00 and =0D.
    if (c == 0 || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) stray = true;
  }
  if (ascii && !stray && !has_long_line(text)) return TransferEncoding::SevenBit;
  // Line feeds and each byte of a UTF-8 character count as odd, so short accented text can tip
  // over: "Grüße\n" is 8 bytes with 5 odd ones, 15 > 8, and goes as Base64.
  return mostly_binary(text) ? TransferEncoding::Base64 : TransferEncoding::QuotedPrintable;
}

// One bare LF or CR is enough for Base64, since a text encoding would leave line ends open to
// change on the way. A file with plain LF line ends is therefore sent as Base64, and an empty file
// as 7bit.
TransferEncoding file_transfer_encoding(std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c == 0 || c >= 0x80) return TransferEncoding::Base64;
    if (c == '\r' && (i + 1 == b.size() || b[i + 1] != '\n')) return TransferEncoding::Base64;
    if (c == '\n' && (i == 0 || b[i - 1] != '\r')) return TransferEncoding::Base64;
  }
  return has_long_line(b) ? TransferEncoding::Base64 : TransferEncoding::SevenBit;
}

std::optional<std::string> parse_mime_type(std::string_view text) {
  auto s = trim_ascii(text);
  auto semi = s.find(';');
  auto main = trim_ascii(s.substr(0, semi));
  // Only the first slash is exempt from the token check below, so "a/b/c" is refused at its second
  // one.
  auto slash = main.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == main.size()) return std::nullopt;
  for (std::size_t i = 0; i < main.size(); ++i)
    if (i != slash && !is_token_char(static_cast<unsigned char>(main[i]))) return std::nullopt;
  std::string out = ascii_lower(main);
  // semi is the offset in s of the semicolon before the next parameter, or npos when none is left.
  // Each round must find a complete name=value, so "text/plain;" with nothing after the semicolon
  // is refused.
  while (semi != std::string_view::npos) {
    auto rest = s.substr(semi + 1);
    // The search may run past a later semicolon: in "a/b; c; d=e" the name becomes "c; d", which
    // the token check then refuses.
    auto eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    auto pname = trim_ascii(rest.substr(0, eq));
    if (pname.empty()) return std::nullopt;
    for (unsigned char c : pname)
      if (!is_token_char(c)) return std::nullopt;
    auto v = rest.substr(eq + 1);
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    std::string value;
    if (i < v.size() && v[i] == '"') {
      ++i;
      bool closed = false;
      while (i < v.size()) {
        char c = v[i++];
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value. A semicolon inside the quotes is plain content as well, which is why this branch
        // does not search for one.
        if (c == '\\' && i < v.size()) {
          value += v[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value += c;
        }
      }
      if (!closed || !is_printable_ascii(value)) return std::nullopt;
      while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
      if (i < v.size() && v[i] != ';') return std::nullopt;
      // Turns the index i within v back into an offset in s. In text/plain; name="a"; x=1 semi is
      // 10, eq is 5 and i is 3 after the closing quote, so the next semicolon is at 10+1+5+1+3 =
      // 20.
      semi = i < v.size() ? semi + 1 + eq + 1 + i : std::string_view::npos;
    } else {
      auto end = v.find(';');
      auto tok = trim_ascii(v.substr(0, end));
      if (tok.empty()) return std::nullopt;
      for (unsigned char c : tok)
        if (!is_token_char(c)) return std::nullopt;
      value = std::string(tok);
      semi = end == std::string_view::npos ? std::string_view::npos : semi + 1 + eq + 1 + end;
    }
    // Quotes are written only where needed: charset="utf-8" comes out as charset=utf-8. An empty
    // value, or one with a space or separator, keeps its quotes, and quotes and backslashes in it
    // are escaped again.
    bool token = !value.empty();
    for (unsigned char c : value) token = token && is_token_char(c);
    out += "; ";
    out += pname;
    out += '=';
    if (token) {
      out += value;
    } else {
      out += '"';
      for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
  }
  return out;
}

// Returns the part without a boundary line, so the caller must write the delimiters around it. A
// type that does not parse becomes "application/octet-stream".
std::string attachment_part(const PreparedAttachment& a) {
  auto ct = parse_mime_type(a.mime).value_or("application/octet-stream");
  std::string out;
  // Only the exact type text "message/rfc822" (parameters aside) makes an
  // attached message; written otherwise it is an ordinary file.
  const bool rfc822 = trim_ascii(std::string_view(a.mime).substr(0, a.mime.find(';'))) == "message/rfc822";
  if (!rfc822) {
    write_single_part(out, ct, &a.name, a.data, file_transfer_encoding(a.data));
    return out;
  }
  // A message travels as text (RFC 2046 5.2.1 allows only 7bit or 8bit):
  // its line ends become CR LF.
  std::string body;
  body.reserve(a.data.size() + a.data.size() / 32);
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    char c = a.data[i];
    if (c == '\r') {
      body += "\r\n";
      // Skips the LF of a CR LF pair, which would otherwise produce a second line end. A lone CR
      // and a lone LF each become one CR LF.
      if (i + 1 < a.data.size() && a.data[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      body += "\r\n";
    } else {
      body += c;
    }
  }
  bool ascii = true, nul = false, longline = false;
  std::size_t col = 0;
  for (unsigned char c : body) {
    if (c >= 0x80) ascii = false;
    if (c == 0) nul = true;
    if (c == '\n') col = 0;
    else if (++col > 998) longline = true;
  }
  // Testing a.data for UTF-8 answers for body too, since the rewriting touched only CR and LF. The
  // Base64 fallback sends a.data itself, with its original line ends.
  if (nul || longline || (!ascii && !is_valid_utf8(a.data))) {
    // Neither 7bit nor 8bit carries it, and RFC 2046 forbids Base64 for
    // message/rfc822: such a message goes in Base64 as a file of its own
    // type, under its .eml name.
    write_single_part(out, "application/octet-stream", &a.name, a.data, TransferEncoding::Base64);
    return out;
  }
  write_single_part(out, ct, &a.name, body, ascii ? TransferEncoding::SevenBit : TransferEncoding::EightBit);
  return out;
}

// Walks the lines up to the empty line that ends the top-level headers, so part headers are not
// seen. Continuation lines are joined with their leading white space kept, which undoes what
// fold_tokens did.
std::string BuiltMessage::header(std::string_view name) const {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    auto eol = bytes.find("\r\n", pos);
    if (eol == std::string::npos || eol == pos) break;
    std::string_view line(bytes.data() + pos, eol - pos);
    auto colon = line.find(':');
    std::size_t next = eol + 2;
    if (colon != std::string_view::npos && iequals(line.substr(0, colon), name)) {
      std::string v(line.substr(colon + 1));
      while (next < bytes.size() && (bytes[next] == ' ' || bytes[next] == '\t')) {
        auto e2 = bytes.find("\r\n", next);
        if (e2 == std::string::npos) e2 = bytes.size();
        v.append(bytes, next, e2 - next);
        next = e2 + 2;
      }
      return std::string(trim_ascii(v));
    }
    pos = next;
  }
  return {};
}

// The order of steps decides which error a caller sees: refused paths, then addresses, the id, the
// optional headers, file reads, and last the missing recipient.
Result<BuiltMessage> build_outgoing_message(const Account& account, const NewEmail& message,
                                            const OutgoingOptions* options,
                                            const std::vector<PreparedAttachment>& prepared,
                                            std::optional<std::string> message_id, FileAccess files_access) {
  if (files_access == FileAccess::None && !message.attachments.empty())
    return fail(CoreError::invalid(base::texts::CoreText::Mime_local_attachment_refused));
  // 1-3: every address parses before anything is written.
  auto from_addr = parse_bare_address(account.email);
  if (!from_addr) return fail(CoreError::invalid(std::string(from_addr.error())));
  std::optional<std::string> name = account.displayName;
  // A sender name in the options replaces the account's even when it is blank, and a blank name
  // leaves From with the bare address.
  if (options && options->sender_name) name = options->sender_name;
  Mailbox from{std::nullopt, *from_addr};
  if (name && !trim_unicode(*name).empty()) from.name = *name;
  auto to = parse_mailbox_list(message.to);
  if (!to) return fail(to.error());
  auto cc = parse_mailbox_list(message.cc);
  if (!cc) return fail(cc.error());
  // Parsed here only so that an unreadable Bcc entry fails early. The envelope is filled from the
  // filtered list further down.
  auto bcc = parse_mailbox_list(message.bcc);
  if (!bcc) return fail(bcc.error());

  std::string id = message_id ? *message_id : "<" + random_uuid_hex(false) + "@" + message_id_domain_of(*from_addr) + ">";
  // The id is written below without folding or encoding, so this check is what keeps spaces and
  // line breaks out of its header, also for an id the caller supplied.
  if (!writable_id(id)) return fail(CoreError::invalid("invalid Message-ID"));

  std::string h;
  h.reserve(1024);
  write_mailboxes(h, "From", {from});
  write_unstructured(h, "Subject", message.subject);
  h += "Message-ID: " + id + "\r\n";
  if (options && options->reply_to) {
    auto rt = parse_mailbox(*options->reply_to);
    if (!rt) return fail(CoreError::invalid(std::string(rt.error())));
    write_mailboxes(h, "Reply-To", {*rt});
  }
  if (options) {
    for (const auto& [hname, value] : options->extra_headers) {
      bool name_ok = !hname.empty() && hname.size() <= 76;
      for (unsigned char c : hname) name_ok = name_ok && c > 0x20 && c < 0x7F && c != ':';
      // The name goes out raw, so a colon, space or control character in it would change the
      // header's structure. A value with a line break is refused here, although write_unstructured
      // would encode it.
      if (!name_ok || value.find_first_of("\r\n") != std::string::npos)
        return fail(CoreError::invalid(base::texts::coded(base::texts::CoreText::Mime_invalid_header, hname)));
      write_unstructured(h, hname, value);
    }
  }
  write_mailboxes(h, "To", *to);
  if (!cc->empty()) write_mailboxes(h, "Cc", *cc);
  // The Bcc header exists only to reach the envelope: it is never written.
  if (message.inReplyTo) {
    auto irt = bracket_message_id(*message.inReplyTo);
    // If the answered id cannot be written, both threading headers are left out, even when
    // message.references holds usable ids.
    if (irt && writable_id(*irt)) {
      std::vector<std::string> refs;
      for (const auto& r : message.references) {
        auto b = bracket_message_id(r);
        // An id with a line break, a space or a control character inside is
        // no Message-ID; it is dropped rather than written.
        if (b && writable_id(*b)) refs.push_back(std::move(*b));
      }
      // References must contain the answered id: a reply to <c> with references <a> <b> gets <a>
      // <b> <c>, while a reply to <b> leaves the list as it is.
      bool seen = false;
      for (const auto& r : refs) seen = seen || r == *irt;
      if (!seen) refs.push_back(*irt);
      h += "In-Reply-To: " + *irt + "\r\n";
      fold_tokens(h, "References", refs);
    }
  }
  if (message.requestReadReceipt) {
    // The stored address passed the bare-address parser in step 1.
    h += "Disposition-Notification-To: <" + account.email + ">\r\n";
  }

  // Attachment files are read before the body is laid out, so that a missing
  // file fails the call without work; a file that cannot be read is reported
  // before a missing recipient.
  std::vector<Bytes> files;
  files.reserve(message.attachments.size());
  for (const auto& a : message.attachments) {
    auto data = read_file(a.path);
    if (!data) return fail(data.error());
    // files[i] belongs to message.attachments[i]. The loop that writes the parts pairs them by
    // index, so no entry may be skipped here.
    files.push_back(std::move(*data));
  }

  // Every Bcc entry must read, but only those that name an address not yet
  // reached join the envelope: one naming a To or Cc address, or the address
  // of an earlier Bcc entry, would have the server deliver the message twice.
  auto blind = parse_mailbox_list(records::select_bcc_recipients(message.to, message.cc, message.bcc));
  if (!blind) return fail(blind.error());
  Envelope env;
  env.from = *from_addr;
  // The addresses go in as To, Cc, then Bcc. This loop drops no duplicates, so an address listed
  // twice in To is added twice if the parsed list holds it twice.
  for (const auto* list : {&*to, &*cc, &*blind})
    for (const auto& m : *list) env.to.push_back(m.addr);
  if (env.to.empty()) return fail(builder_error(BuilderFailure::NoRecipient));

  h += "MIME-Version: 1.0\r\n";
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  h += "Date: " + format_date_utc(now.count()) + "\r\n";

  // Only sizes the reserve, so a wrong estimate costs a reallocation and nothing else. A file of
  // 3,000,000 bytes adds 4,000,000 for Base64, 78,947 for line ends and 512 for its headers.
  std::size_t estimate = h.size() + message.bodyText.size() * 2 + 4096;
  for (const auto& f : files) estimate += f.size() / 3 * 4 + f.size() / 38 + 512;
  for (const auto& p : prepared) estimate += p.data.size() / 3 * 4 + p.data.size() / 38 + 512;
  std::string out;
  out.reserve(estimate);
  out += h;
  // The two boundaries must differ, or a line meant to separate the inner parts would be read as
  // one of the outer multipart.
  const std::string outer = random_boundary();
  std::string inner = random_boundary();
  while (inner == outer) inner = random_boundary();
  open_multipart(out, "mixed", outer);
  out += "--" + outer + "\r\n";
  open_multipart(out, message.bodyHtml ? "alternative" : "mixed", inner);
  out += "--" + inner + "\r\n";
  // Plain text comes first because the parts of multipart/alternative run from the simplest to the
  // preferred one, so a reader that can show HTML picks the later part.
  write_text_part(out, "text/plain; charset=utf-8; format=flowed", base::text::flowed_encode(message.bodyText));
  if (message.bodyHtml) {
    out += "\r\n--" + inner + "\r\n";
    write_text_part(out, "text/html; charset=utf-8", *message.bodyHtml);
  }
  // The inner multipart is closed before the first attachment, which makes attachments siblings of
  // the body and not further alternatives to it. The leading CR LF counts as part of the
  // delimiter, so it adds no line to the text before it.
  out += "\r\n--" + inner + "--\r\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& a = message.attachments[i];
    out += "\r\n--" + outer + "\r\n";
    auto ct = parse_mime_type(a.mime).value_or("application/octet-stream");
    write_single_part(out, ct, &a.name, files[i], file_transfer_encoding(files[i]));
  }
  for (const auto& p : prepared) {
    out += "\r\n--" + outer + "\r\n";
    out += attachment_part(p);
  }
  out += "\r\n--" + outer + "--\r\n";

  BuiltMessage built;
  built.envelope = std::move(env);
  built.message_id = std::move(id);
  built.bytes = std::move(out);
  return built;
}

// Returns the whole built message, not just an id. The id is made from account.email before
// build_outgoing_message has parsed that address; a bad address still fails there.
Result<BuiltMessage> generate_message_id(const Account& account, const NewEmail& message,
                                         const OutgoingOptions* options,
                                         const std::vector<PreparedAttachment>& prepared, FileAccess files_access) {
  return build_outgoing_message(account, message, options, prepared, message_id_domain(account.email), files_access);
}

// Passes no options, so the mail gets no Reply-To, extra headers or replacement sender name.
Result<OutgoingMessage> build_outgoing_with_id(const Account& account, const NewEmail& message,
                                               const std::vector<PreparedAttachment>& prepared,
                                               FileAccess files_access, std::optional<std::string> message_id) {
  auto built = message_id ? build_outgoing_message(account, message, nullptr, prepared, std::move(message_id), files_access)
                          : generate_message_id(account, message, nullptr, prepared, files_access);
  if (!built) return fail(built.error());
  OutgoingMessage m;
  m.recipients = built->envelope.to;
  m.sender = built->envelope.from;
  // Must run before the bytes are moved out on the next line, because header() searches
  // built->bytes.
  m.message_id = built->header("Message-ID");
  m.bytes = std::move(built->bytes);
  return m;
}

}  // namespace kelv::core::mail::mime
