#include "core/mail/mime/parsed.h"

#include <gmime/gmime.h>

#include <cctype>
#include <mutex>
#include <unordered_set>

#include "core/mail/mime/direct.h"
#include "core/mail/mime/encode.h"
#include "core/mail/mime/repair.h"
#include "base/text/charsets.h"
#include "base/text/encoding.h"
#include "base/text/index_text.h"

namespace kelv::core::mail::mime {
namespace {

// GMime keeps one global state; it is set up once for the process. The
// classes of the objects a parse makes are created here too, under the
// once-flag: GLib creates a class at its first use, in whichever thread that
// is, and guards that with locks of its own, so the parse pool's threads
// would otherwise each read a class that another one may be writing.
void gmime_init_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_mime_init();
    for (GType type : {GMIME_TYPE_PARSER, GMIME_TYPE_STREAM_MEM, GMIME_TYPE_STREAM_FILTER, GMIME_TYPE_MESSAGE,
                       GMIME_TYPE_MULTIPART, GMIME_TYPE_MULTIPART_SIGNED, GMIME_TYPE_MULTIPART_ENCRYPTED,
                       GMIME_TYPE_PART, GMIME_TYPE_TEXT_PART, GMIME_TYPE_MESSAGE_PART, GMIME_TYPE_MESSAGE_PARTIAL,
                       GMIME_TYPE_APPLICATION_PKCS7_MIME, GMIME_TYPE_DATA_WRAPPER, GMIME_TYPE_CONTENT_TYPE,
                       GMIME_TYPE_CONTENT_DISPOSITION, GMIME_TYPE_PARAM_LIST, GMIME_TYPE_HEADER_LIST,
                       INTERNET_ADDRESS_LIST_TYPE, INTERNET_ADDRESS_TYPE_MAILBOX, INTERNET_ADDRESS_TYPE_GROUP}) {
      g_type_class_ref(type);  // kept for the life of the process
    }
  });
}

// Owns one GObject reference.
template <class T>
struct GRef {
  T* p = nullptr;
  GRef() = default;
  explicit GRef(T* x) : p(x) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() {
    if (p) g_object_unref(p);
  }
  T* get() const { return p; }
};

// GMime recurses once per nesting level, and every level needs a
// Content-Type header of its own that names a container, so their count
// bounds the depth. Inputs with more than this many Content-Type lines that
// may name one (whatever their folding) are refused before GMime sees them.
// A line whose value plainly names a leaf type ("text/plain",
// "application/pdf"...) is not counted: the parts of a very wide message
// are read up to the part bound instead of refusing the message.
constexpr std::size_t kMaxStructureHeaders = 10000;

// Whether a Content-Type value (its first line, or the continuation that
// carries it) might name a multipart or a message: anything but a plain
// token other than those two counts (comments, quotes, an empty value).
bool may_name_container(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  std::size_t n = 0;
  while (n < v.size() && (std::isalnum(static_cast<unsigned char>(v[n])) || v[n] == '-' || v[n] == '.' || v[n] == '+'))
    ++n;
  if (n == 0) return true;
  const auto type = v.substr(0, n);
  return iequals(type, "multipart") || iequals(type, "message");
}

std::size_t structure_header_count(std::string_view b) {
  std::size_t count = 0;
  std::size_t pos = 0;
  auto line_at = [&](std::size_t at) {
    auto eol = b.find('\n', at);
    if (eol == std::string_view::npos) eol = b.size();
    auto line = b.substr(at, eol - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::pair{line, eol};
  };
  while (pos < b.size()) {
    auto [line, eol] = line_at(pos);
    if (istarts_with(line, "content-type")) {
      auto rest = line.substr(12);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        // A value folded onto the next lines is read where it starts.
        auto next = eol + 1;
        while (rest.find_first_not_of(" \t") == std::string_view::npos && next < b.size() &&
               (b[next] == ' ' || b[next] == '\t')) {
          auto [cont, cont_eol] = line_at(next);
          rest = cont;
          next = cont_eol + 1;
        }
        if (may_name_container(rest)) ++count;
      }
    }
    pos = eol + 1;
  }
  return count;
}

std::string header_block_of(std::string_view b) {
  std::size_t pos = 0;
  while (pos < b.size()) {
    auto eol = b.find('\n', pos);
    if (eol == std::string_view::npos) return std::string(b);
    auto line = b.substr(pos, eol - pos);
    if (line.empty() || line == "\r") return std::string(b.substr(0, pos));
    pos = eol + 1;
  }
  return std::string(b);
}

std::vector<Param> params_of(GMimeParamList* list) {
  std::vector<Param> out;
  if (!list) return out;
  int n = g_mime_param_list_length(list);
  for (int i = 0; i < n; ++i) {
    GMimeParam* p = g_mime_param_list_get_parameter_at(list, i);
    if (!p) continue;
    const char* name = g_mime_param_get_name(p);
    const char* value = g_mime_param_get_value(p);
    out.push_back({ascii_lower(name ? name : ""), utf8_lossy(value ? value : "")});
  }
  return out;
}

// A raw header value on one line: line ends dropped (the blanks that
// follow them stay), trimmed.
std::string unfold(std::string_view raw) {
  // Trimming first gives the same text: CR and LF are trimmed blanks too.
  raw = trim_ascii(raw);
  std::string out;
  out.reserve(raw.size());
  while (!raw.empty()) {
    const std::size_t brk = raw.find_first_of("\r\n");
    out.append(raw.substr(0, brk));
    if (brk == std::string_view::npos) break;
    raw.remove_prefix(brk + 1);
  }
  return out;
}

// Parameters read from the raw text after a type (";" included), with
// adjacent encoded words joined first so that none is lost.
std::vector<Param> params_from_raw(std::string_view text) {
  auto joined = base::text::join_encoded_words(text);
  GMimeParamList* list = g_mime_param_list_parse(nullptr, joined.c_str());
  auto out = params_of(list);
  if (list) g_object_unref(list);
  return out;
}

bool is_mime_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7F || std::string_view("()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// A top-level media type (RFC 2046 and its successors), or an extension
// token ("x-...").
bool is_media_type(std::string_view type) {
  static constexpr std::string_view known[] = {"text",  "image",     "audio",   "video", "application",
                                               "font",  "model",     "message", "multipart", "example"};
  for (auto k : known)
    if (iequals(type, k)) return true;
  return istarts_with(type, "x-");
}

// A Content-Type value as a careful reader takes it: "text" without a
// readable subtype is text/plain; another media type without one stays that
// type with no subtype (a file of unknown kind); a type that cannot be read
// (a word that is no media type, such as "application-x-gzip", counts as one)
// is text/plain in US-ASCII (RFC 2045 5.2), or a file of unknown kind when it
// names a file. Parameters are kept in every case.
ContentType read_content_type(std::string_view raw_value) {
  ContentType ct;
  auto v = unfold(raw_value);
  auto semi = v.find(';');
  auto main = trim_ascii(std::string_view(v).substr(0, semi));
  if (semi != std::string::npos) ct.params = params_from_raw(std::string_view(v).substr(semi));
  auto slash = main.find('/');
  auto type = trim_ascii(main.substr(0, slash));
  std::optional<std::string_view> sub;
  if (slash != std::string_view::npos) sub = trim_ascii(main.substr(slash + 1));
  bool sub_ok = sub && is_mime_token(*sub);
  if (is_mime_token(type) && (sub || is_media_type(type))) {
    ct.type = std::string(type);
    if (sub_ok) ct.subtype = std::string(*sub);
    else if (iequals(type, "text")) ct.subtype = "plain";
  } else if (find_param(ct.params, "name")) {
    ct.type = "application";
    ct.subtype = "octet-stream";
  } else {
    ct.type = "text";
    ct.subtype = "plain";
    if (!find_param(ct.params, "charset")) ct.params.push_back({"charset", "us-ascii"});
  }
  return ct;
}

ContentDisposition read_disposition(std::string_view raw_value) {
  ContentDisposition cd;
  auto v = unfold(raw_value);
  auto semi = v.find(';');
  cd.type = std::string(trim_ascii(std::string_view(v).substr(0, semi)));
  if (semi != std::string::npos) cd.params = params_from_raw(std::string_view(v).substr(semi));
  return cd;
}

// Text of a body in its declared charset. Bytes invalid in it become
// U+FFFD. Without a charset, or with US-ASCII, UTF-8 is taken when the
// bytes are UTF-8 and windows-1252 otherwise: 8-bit text labelled US-ASCII
// comes from programs that wrote their code page. Charsets the text library
// does not decode go through GMime's converters.
std::string_view charset_label(const std::string* charset) {
  std::string_view label = charset ? trim_ascii(*charset) : std::string_view();
  return trim_ascii(label.substr(0, label.find('*')));  // an RFC 2231 language suffix
}

bool is_ascii_label(std::string_view label) {
  return label.empty() || iequals(label, "us-ascii") || iequals(label, "ascii") || iequals(label, "ansi_x3.4-1968");
}

// Whether decode_text_body reads that charset without GMime's converters.
bool decodes_without_gmime(const std::string* charset) {
  const auto label = charset_label(charset);
  if (is_ascii_label(label)) return true;
  auto e = base::text::encoding_for_label(label);
  return e && *e != base::text::Encoding::Replacement;
}

std::string decode_text_body(std::string_view bytes, const std::string* charset, GMimeObject* obj) {
  const std::string_view label = charset_label(charset);
  if (is_ascii_label(label)) {
    if (base::text::is_valid_utf8(bytes)) return std::string(bytes);
    return base::text::decode_with(base::text::Encoding::Windows1252, bytes);
  }
  // The web's "replacement" encoding (ISO-2022-KR, HZ...) would show one
  // U+FFFD for the whole text: those go through GMime's converters.
  if (auto e = base::text::encoding_for_label(label); e && *e != base::text::Encoding::Replacement)
    return base::text::decode_body_with(*e, bytes);
  if (GMIME_IS_TEXT_PART(obj)) {
    if (char* t = g_mime_text_part_get_text(GMIME_TEXT_PART(obj))) {
      std::string out = utf8_lossy(t);
      g_free(t);
      return out;
    }
  }
  return utf8_lossy(bytes);
}

std::vector<RawHeader> headers_of(GMimeObject* obj) {
  std::vector<RawHeader> out;
  GMimeHeaderList* list = g_mime_object_get_header_list(obj);
  if (!list) return out;
  int n = g_mime_header_list_get_count(list);
  for (int i = 0; i < n; ++i) {
    GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
    if (!h) continue;
    const char* name = g_mime_header_get_name(h);
    const char* raw = g_mime_header_get_raw_value(h);
    out.push_back({name ? name : "", raw ? raw : ""});
  }
  return out;
}

const RawHeader* find_header(const std::vector<RawHeader>& hs, std::string_view name) {
  for (const auto& h : hs)
    if (iequals(h.name, name)) return &h;
  return nullptr;
}

void addresses_of(InternetAddressList* list, std::vector<AddressItem>& out, int depth = 0) {
  if (!list) return;
  int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (!a) continue;
    AddressItem item;
    const char* name = internet_address_get_name(a);
    if (name) item.name = utf8_lossy(name);
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      item.group = true;
      if (depth < 2) addresses_of(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), item.members, depth + 1);
    } else if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
      if (addr) item.addr = utf8_lossy(addr);
    }
    out.push_back(std::move(item));
  }
}

std::string bytes_of_stream(GMimeStream* mem) {
  GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  if (!arr || arr->len == 0) return {};
  return std::string(reinterpret_cast<const char*>(arr->data), arr->len);
}

std::string decoded_content(GMimePart* part) {
  GMimeDataWrapper* w = g_mime_part_get_content(part);
  if (!w) return {};
  GRef<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(w, mem.get());
  return bytes_of_stream(mem.get());
}

std::string object_bytes(GMimeObject* obj) {
  GRef<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(obj, nullptr, mem.get());
  return bytes_of_stream(mem.get());
}

struct Budget {
  ParseLimits limits;
  std::size_t parts = 0;
  // Bytes the copies of bodies and nested messages may take together:
  // nested messages repeat the bytes of everything inside them, so without
  // this bound a deep message could cost its size times its depth.
  std::size_t bytes_left = 0;
  bool truncated = false;
  // Boundaries that occur as delimiter or close lines in the input.
  const std::unordered_set<std::string>* delimited = nullptr;

  // Keeps `body` when the budget allows, empties it otherwise.
  void charge(std::string& body) {
    if (body.size() <= bytes_left) {
      bytes_left -= body.size();
    } else {
      body.clear();
      body.shrink_to_fit();
      truncated = true;
    }
  }
};

// What the message object of GMime reads from its own headers, for a message
// read without one: the Message-ID and the decoded subject of the last
// header of each name, as GMime keeps them.
struct MessageReadings {
  std::optional<std::string> message_id;
  GMimeMessage* message = nullptr;     // an attached message: GMime's reading
  GMimeHeader* subject_header = nullptr;  // the top-level message: the last Subject

  // Wanted only for a subject that is not UTF-8.
  std::optional<std::string> gmime_subject() const;
};

std::shared_ptr<ParsedMessage> convert_message(GMimeMessage* msg, Budget& budget, std::size_t depth,
                                               std::string raw_header_block);
std::shared_ptr<ParsedMessage> convert_entity(GMimeObject* root, std::vector<RawHeader> top,
                                              const MessageReadings& readings, Budget& budget, std::size_t depth,
                                              std::string raw_header_block);

// Our reading of the part's first Content-Type and Content-Disposition
// headers; the repairs before parsing make GMime's tree follow the same
// Content-Type.
void fill_types(Part& p) {
  if (const auto* h = find_header(p.headers, "Content-Type")) p.content_type = read_content_type(h->raw_value);
  if (const auto* h = find_header(p.headers, "Content-Disposition")) p.disposition = read_disposition(h->raw_value);
  for (const auto& h : p.headers)
    if (iequals(h.name, "Content-ID")) p.content_ids.push_back(h.raw_value);
}

class Walker {
 public:
  Walker(ParsedMessage& m, Budget& b, std::size_t depth) : m_(m), budget_(b), depth_(depth) {}

  // Adds the object (and its children) and gives its index, or none when
  // the part budget is spent.
  std::optional<std::size_t> add(GMimeObject* obj, bool in_alternative, std::size_t level) {
    if (budget_.parts >= budget_.limits.max_parts) {
      budget_.truncated = true;
      return std::nullopt;
    }
    ++budget_.parts;
    std::size_t idx = m_.parts.size();
    m_.parts.emplace_back();
    {
      Part& p = m_.parts[idx];
      p.headers = headers_of(obj);
      fill_types(p);
    }
    if (GMIME_IS_MULTIPART(obj)) {
      m_.parts[idx].kind = BodyKind::Multipart;
      if (level + depth_ >= budget_.limits.max_depth) {
        budget_.truncated = true;
        return idx;
      }
      GMimeMultipart* mp = GMIME_MULTIPART(obj);
      if (g_mime_multipart_get_count(mp) == 0 && undivided(m_.parts[idx])) {
        // No part boundary to cut at: the whole body is what the sender
        // wrote, one text.
        Part& p = m_.parts[idx];
        const char* pro = g_mime_multipart_get_prologue(mp);
        const char* epi = g_mime_multipart_get_epilogue(mp);
        std::string raw = std::string(pro ? pro : "") + (epi ? "\n" + std::string(epi) : std::string());
        p.body = decode_text_body(raw, nullptr, obj);
        p.kind = BodyKind::Text;
        budget_.charge(p.body);
        m_.text_body.push_back(idx);
        m_.html_body.push_back(idx);
        return idx;
      }
      const auto& ct = m_.parts[idx].content_type;
      bool alt = ct && ct->is("multipart", "alternative");
      // The HTML branch of an alternative often comes as multipart/related
      // (the HTML with its images): its parts are still branches of the
      // alternative, not bodies of their own.
      bool branch = alt || (in_alternative && ct && ct->is("multipart", "related"));
      std::size_t t0 = m_.text_body.size(), h0 = m_.html_body.size();
      int n = g_mime_multipart_get_count(mp);
      for (int i = 0; i < n; ++i) {
        auto c = add(g_mime_multipart_get_part(mp, i), branch, level + 1);
        if (!c) break;
        m_.parts[idx].children.push_back(*c);
      }
      if (alt) {
        // An alternative that offers only one form serves for both lists.
        bool t = m_.text_body.size() > t0, h = m_.html_body.size() > h0;
        if (t && !h)
          for (std::size_t i = t0; i < m_.text_body.size(); ++i) m_.html_body.push_back(m_.text_body[i]);
        if (h && !t)
          for (std::size_t i = h0; i < m_.html_body.size(); ++i) m_.text_body.push_back(m_.html_body[i]);
      }
      return idx;
    }
    if (GMIME_IS_MESSAGE_PART(obj)) {
      Part& p = m_.parts[idx];
      p.kind = BodyKind::Message;
      GMimeMessage* nested = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
      if (nested) {
        p.body = object_bytes(GMIME_OBJECT(nested));
        budget_.charge(p.body);
        if (level + depth_ + 1 < budget_.limits.max_depth) {
          auto block = header_block_of(p.body);
          auto sub = convert_message(nested, budget_, depth_ + level + 1, std::move(block));
          m_.parts[idx].message = std::move(sub);
        } else {
          budget_.truncated = true;
        }
      }
      m_.attachments.push_back(idx);
      return idx;
    }
    if (GMIME_IS_PART(obj)) {
      place_leaf(idx, decoded_content(GMIME_PART(obj)), in_alternative, obj);
      return idx;
    }
    return idx;
  }

  // A part read without GMime, its headers and types filled in, with its
  // body after the transfer decoding: placed as `add` places a leaf. Gives
  // its index, or none when the part budget is spent.
  std::optional<std::size_t> add_leaf(Part part, std::string content) {
    if (budget_.parts >= budget_.limits.max_parts) {
      budget_.truncated = true;
      return std::nullopt;
    }
    ++budget_.parts;
    std::size_t idx = m_.parts.size();
    m_.parts.push_back(std::move(part));
    place_leaf(idx, std::move(content), false, nullptr);
    return idx;
  }

 private:
  // The body of a leaf part from its transfer-decoded content, and its place
  // among the bodies and attachments. `obj` (none for a part read without
  // GMime) serves the charsets only GMime converts.
  void place_leaf(std::size_t idx, std::string content, bool in_alternative, GMimeObject* obj) {
    Part& p = m_.parts[idx];
    bool attachment = p.disposition && iequals(p.disposition->type, "attachment");
    bool is_text = !p.content_type || iequals(p.content_type->type, "text");
    bool is_plain = !p.content_type || p.content_type->is("text", "plain");
    bool is_html = p.content_type && p.content_type->is("text", "html");
    if (is_text) {
      p.body = decode_text_body(content, p.content_type ? p.content_type->param("charset") : nullptr, obj);
      p.kind = is_html ? BodyKind::Html : BodyKind::Text;
    } else {
      p.body = std::move(content);
      p.kind = BodyKind::Binary;
    }
    budget_.charge(p.body);
    // A named text file after the message's first body is a file the
    // sender attached, even when marked inline.
    bool named = (p.disposition && p.disposition->param("filename")) ||
                 (p.content_type && p.content_type->param("name"));
    if (named && !in_alternative && !m_.text_body.empty()) attachment = true;
    if (!attachment && (is_plain || is_html)) {
      if (in_alternative) {
        (is_html ? m_.html_body : m_.text_body).push_back(idx);
      } else {
        m_.text_body.push_back(idx);
        m_.html_body.push_back(idx);
      }
    } else {
      m_.attachments.push_back(idx);
    }
  }

  // A multipart without parts whose boundary is missing or never occurs.
  bool undivided(const Part& p) const {
    const std::string* b = p.content_type ? p.content_type->param("boundary") : nullptr;
    return !b || b->empty() || !budget_.delimited || !budget_.delimited->contains(*b);
  }

  ParsedMessage& m_;
  Budget& budget_;
  std::size_t depth_;
};

std::optional<std::string> owned_text(char* s) {
  if (!s) return std::nullopt;
  std::string out = utf8_lossy(s);
  g_free(s);
  return out;
}

std::optional<std::string> MessageReadings::gmime_subject() const {
  if (message) {
    if (const char* s = g_mime_message_get_subject(message)) return utf8_lossy(s);
    return std::nullopt;
  }
  if (!subject_header) return std::nullopt;
  const char* value = g_mime_header_get_value(subject_header);
  return value ? owned_text(g_mime_utils_header_decode_text(nullptr, value)) : std::nullopt;
}

// An attached message, read by GMime as a message object.
std::shared_ptr<ParsedMessage> convert_message(GMimeMessage* msg, Budget& budget, std::size_t depth,
                                               std::string raw_header_block) {
  MessageReadings readings;
  readings.message = msg;
  if (const char* id = g_mime_message_get_message_id(msg)) readings.message_id = utf8_lossy(id);
  // The root's own headers live on the message object in GMime.
  return convert_entity(g_mime_message_get_mime_part(msg), headers_of(GMIME_OBJECT(msg)), readings, budget, depth,
                        std::move(raw_header_block));
}

// The top-level message, read by GMime as a plain part: its header list
// holds every header, and GMime's message object would have kept those
// that are not Content-* for itself (the same values, in the same order),
// and read the last Message-ID and Subject headers. Reading it so spares
// GMime the addresses, subject and date it would decode for a message
// object, which this reading takes from the raw values anyway.
std::shared_ptr<ParsedMessage> convert_top_part(GMimeObject* root, Budget& budget, std::string raw_header_block) {
  std::vector<RawHeader> top;
  MessageReadings readings;
  if (GMimeHeaderList* list = g_mime_object_get_header_list(root)) {
    const int n = g_mime_header_list_get_count(list);
    for (int i = 0; i < n; ++i) {
      GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
      if (!h) continue;
      const char* name = g_mime_header_get_name(h);
      if (!name) name = "";
      if (g_ascii_strncasecmp(name, "Content-", 8) == 0) continue;
      const char* raw = g_mime_header_get_raw_value(h);
      top.push_back({name, raw ? raw : ""});
      if (g_ascii_strcasecmp(name, "Message-Id") == 0) {
        const char* value = g_mime_header_get_value(h);
        readings.message_id = value ? owned_text(g_mime_utils_decode_message_id(value)) : std::nullopt;
      } else if (g_ascii_strcasecmp(name, "Subject") == 0) {
        readings.subject_header = h;
      }
    }
  }
  return convert_entity(root, std::move(top), readings, budget, 0, std::move(raw_header_block));
}

void complete_message(ParsedMessage& msg, std::vector<RawHeader> top, const MessageReadings& readings,
                      const Budget& budget);

std::shared_ptr<ParsedMessage> convert_entity(GMimeObject* root, std::vector<RawHeader> top,
                                              const MessageReadings& readings, Budget& budget, std::size_t depth,
                                              std::string raw_header_block) {
  auto m = std::make_shared<ParsedMessage>();
  m->raw_header_block = std::move(raw_header_block);
  if (root) {
    Walker w(*m, budget, depth);
    w.add(root, false, 0);
  }
  complete_message(*m, std::move(top), readings, budget);
  return m;
}

// The top-level message read without GMime when it is one leaf part of the
// plain shape (direct.h) whose reading GMime would not change: at most one
// Content-Type, naming neither a multipart nor a message, at most one
// Content-Transfer-Encoding among 7bit, 8bit, binary, quoted-printable and
// Base64, a body charset read without GMime's converters, a first Subject
// in UTF-8 and an ASCII Message-ID without encoded words. Most mail has
// that shape, and GMime's objects for it cost more than all the rest of
// the reading. None for any other message: GMime reads it.
std::shared_ptr<ParsedMessage> read_plain_leaf(std::string_view bytes, Budget& budget) {
  if (budget.limits.max_parts == 0) return nullptr;
  auto block = direct::plain_header_block(bytes);
  if (!block) return nullptr;
  const RawHeader* type = nullptr;
  const RawHeader* encoding = nullptr;
  const RawHeader* subject = nullptr;
  const RawHeader* message_id = nullptr;
  for (const auto& h : block->headers) {
    const auto n = h.name.size();
    if (n == 12 && iequals(h.name, "Content-Type")) {
      if (type) return nullptr;
      type = &h;
    } else if (n == 25 && iequals(h.name, "Content-Transfer-Encoding")) {
      if (encoding) return nullptr;
      encoding = &h;
    } else if (n == 7 && iequals(h.name, "Subject")) {
      if (!subject) subject = &h;
    } else if (n == 10 && iequals(h.name, "Message-Id")) {
      message_id = &h;
    }
  }
  if (type) {
    // GMime must read the same leaf type: a plain "type/subtype" before any
    // parameter, nothing it could read as a comment or a quoted string.
    auto v = unfold(type->raw_value);
    auto main = trim_ascii(std::string_view(v).substr(0, v.find(';')));
    auto slash = main.find('/');
    if (slash == std::string_view::npos) return nullptr;
    auto t = main.substr(0, slash), sub = main.substr(slash + 1);
    if (!is_mime_token(t) || !is_mime_token(sub) || iequals(t, "multipart") || iequals(t, "message")) return nullptr;
  }
  if (subject && !base::text::is_valid_utf8(unfold(subject->raw_value))) return nullptr;
  MessageReadings readings;
  if (message_id) {
    auto v = unfold(message_id->raw_value);
    for (unsigned char c : v)
      if (c < 0x20 || c > 0x7E) return nullptr;
    if (v.find("=?") != std::string::npos) return nullptr;
    readings.message_id = owned_text(g_mime_utils_decode_message_id(v.c_str()));
  }

  std::string_view body = bytes.substr(block->body_start);
  std::optional<std::string> content;
  const std::string cte = encoding ? unfold(encoding->raw_value) : std::string();
  if (cte.empty() || iequals(cte, "7bit") || iequals(cte, "8bit") || iequals(cte, "binary"))
    content = std::string(body);
  else if (iequals(cte, "quoted-printable"))
    content = direct::decode_plain_quoted_printable(body);
  else if (iequals(cte, "base64"))
    content = direct::decode_plain_base64(body);
  if (!content) return nullptr;

  Part part;
  part.headers = std::move(block->headers);
  fill_types(part);
  // A body charset only GMime converts sends the message back to GMime.
  bool is_text = !part.content_type || iequals(part.content_type->type, "text");
  if (is_text && !decodes_without_gmime(part.content_type ? part.content_type->param("charset") : nullptr))
    return nullptr;
  // The root keeps the headers that are not Content-* (complete_message
  // puts them in place of the whole list, which is read by now).
  std::vector<RawHeader> top;
  top.reserve(part.headers.size());
  for (auto& h : part.headers)
    if (!istarts_with(h.name, "Content-")) top.push_back(std::move(h));
  part.headers.clear();

  auto m = std::make_shared<ParsedMessage>();
  m->raw_header_block = std::string(bytes.substr(0, block->end));
  Walker w(*m, budget, 0);
  w.add_leaf(std::move(part), std::move(*content));
  complete_message(*m, std::move(top), readings, budget);
  return m;
}

// The root's reading of the top-level headers (`top`): addresses, subject,
// identifiers and date.
void complete_message(ParsedMessage& msg, std::vector<RawHeader> top, const MessageReadings& readings,
                      const Budget& budget) {
  ParsedMessage* m = &msg;
  if (m->parts.empty()) m->parts.emplace_back();
  m->parts[0].headers = std::move(top);

  // One walk over the headers: every value of each address field, in
  // order, and the first Subject, Date, In-Reply-To and References.
  enum Field { From, Sender, ReplyTo, To, Cc, Bcc, Subject, Date, InReplyTo, References, None };
  auto field_of = [](std::string_view n) {
    switch (n.size()) {
      case 2: return iequals(n, "To") ? To : iequals(n, "Cc") ? Cc : None;
      case 3: return iequals(n, "Bcc") ? Bcc : None;
      case 4: return iequals(n, "From") ? From : iequals(n, "Date") ? Date : None;
      case 6: return iequals(n, "Sender") ? Sender : None;
      case 7: return iequals(n, "Subject") ? Subject : None;
      case 8: return iequals(n, "Reply-To") ? ReplyTo : None;
      case 10: return iequals(n, "References") ? References : None;
      case 11: return iequals(n, "In-Reply-To") ? InReplyTo : None;
      default: return None;
    }
  };
  std::string lists[6];
  const RawHeader* first[None] = {};
  for (const auto& h : m->parts[0].headers) {
    const Field f = field_of(h.name);
    if (f == None) continue;
    if (f <= Bcc) {
      if (!lists[f].empty()) lists[f] += ", ";
      lists[f] += unfold(h.raw_value);
    } else if (!first[f]) {
      first[f] = &h;
    }
  }
  // Addresses and the subject are read from the raw values with adjacent
  // encoded words joined first: GMime joins the encoded texts of a run
  // before decoding and stops at the first padding.
  std::vector<AddressItem>* targets[6] = {&m->from, &m->sender, &m->reply_to, &m->to, &m->cc, &m->bcc};
  for (int f = From; f <= Bcc; ++f)
    if (!lists[f].empty()) *targets[f] = parse_address_list(base::text::join_encoded_words(lists[f]));
  if (const auto* h = first[Subject]) {
    auto v = unfold(h->raw_value);
    if (base::text::is_valid_utf8(v)) m->subject = base::text::decode_header_words(v);
    else if (auto s = readings.gmime_subject()) m->subject = std::move(s);
  }
  m->message_id = readings.message_id;
  if (const auto* d = first[Date]) {
    m->date_raw = std::string(trim_ascii(d->raw_value));
    m->date = parse_rfc5322_date(*m->date_raw);
  }
  if (const auto* h = first[InReplyTo]) m->in_reply_to = parse_message_ids(h->raw_value);
  if (const auto* h = first[References]) m->references = parse_message_ids(h->raw_value);
  if (budget.truncated) m->truncated = true;
}

}  // namespace

const std::string* find_param(const std::vector<Param>& params, std::string_view name) {
  for (const auto& p : params)
    if (p.name == name) return &p.value;
  return nullptr;
}

bool ContentType::is(std::string_view t, std::string_view s) const {
  return iequals(type, t) && subtype && iequals(*subtype, s);
}

std::vector<AddressItem> flatten_addresses(const std::vector<AddressItem>& list) {
  std::vector<AddressItem> out;
  for (const auto& a : list) {
    if (a.group) {
      for (const auto& m : a.members)
        if (!m.group) out.push_back(m);
    } else {
      out.push_back(a);
    }
  }
  return out;
}

const std::vector<RawHeader>& ParsedMessage::headers() const {
  static const std::vector<RawHeader> none;
  return parts.empty() ? none : parts[0].headers;
}

const RawHeader* ParsedMessage::header(std::string_view name) const { return find_header(headers(), name); }

std::string ParsedMessage::references_text() const {
  const RawHeader* h = header("References");
  if (!h) return {};
  std::string out;
  for (char c : h->raw_value) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    if ((c == ' ' || c == '\t') && !out.empty() && out.back() == ' ') continue;
    out += c == '\t' ? ' ' : c;
  }
  return std::string(trim_ascii(out));
}

std::vector<AddressItem> ParsedMessage::header_addresses(std::string_view name) const {
  for (const auto& h : headers()) {
    if (!iequals(h.name, name)) continue;
    auto list = parse_address_list(h.raw_value);
    if (!list.empty()) return list;
  }
  return {};
}

std::vector<AddressItem> parse_address_list(std::string_view raw_value) {
  // GMime's address objects cost more than all the rest of a header
  // block's reading; lists of plain mailboxes are read directly.
  if (auto plain = direct::plain_address_list(raw_value)) return std::move(*plain);
  return parse_address_list_through_gmime(raw_value);
}

std::vector<AddressItem> parse_address_list_through_gmime(std::string_view raw_value) {
  gmime_init_once();
  std::vector<AddressItem> out;
  std::string v(raw_value);
  InternetAddressList* list = internet_address_list_parse(nullptr, v.c_str());
  if (!list) return out;
  addresses_of(list, out);
  g_object_unref(list);
  return out;
}

std::vector<std::string> parse_message_ids(std::string_view raw_value) {
  // GMime's list of references costs an allocation per id and per step;
  // lists of plain ids are read directly.
  if (auto plain = direct::plain_message_ids(raw_value)) return std::move(*plain);
  return parse_message_ids_through_gmime(raw_value);
}

std::vector<std::string> parse_message_ids_through_gmime(std::string_view raw_value) {
  gmime_init_once();
  std::vector<std::string> out;
  std::string v(raw_value);
  GMimeReferences* refs = g_mime_references_parse(nullptr, v.c_str());
  if (!refs) return out;
  int n = g_mime_references_length(refs);
  for (int i = 0; i < n; ++i)
    if (const char* id = g_mime_references_get_message_id(refs, i)) out.push_back(utf8_lossy(id));
  g_mime_references_free(refs);
  return out;
}

namespace {

Result<std::shared_ptr<const ParsedMessage>> read_message(std::string_view bytes, const ParseLimits& limits,
                                                          bool through_gmime) {
  if (bytes.size() > limits.max_bytes) return fail(CoreError::parse("message trop grand"));
  if (structure_header_count(bytes) > kMaxStructureHeaders) return fail(CoreError::parse("message trop imbriqué"));
  gmime_init_once();
  auto repaired = repair_structure(bytes);
  if (repaired.bytes) bytes = *repaired.bytes;
  Budget budget{limits};
  budget.delimited = &repaired.delimited;
  budget.bytes_left = limits.max_copied_bytes ? limits.max_copied_bytes : bytes.size() * 4 + (64u << 20);
  if (!through_gmime)
    if (auto m = read_plain_leaf(bytes, budget)) return std::shared_ptr<const ParsedMessage>(std::move(m));
  GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  GRef<GMimeObject> root(g_mime_parser_construct_part(parser.get(), nullptr));
  std::shared_ptr<ParsedMessage> m;
  if (root.get()) {
    m = convert_top_part(root.get(), budget, header_block_of(bytes));
  } else {
    // Read as a part, a message whose first line is no header (an mbox
    // line) is refused; GMime's message reading passes over such a line.
    GRef<GMimeStream> again(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GRef<GMimeParser> message_parser(g_mime_parser_new_with_stream(again.get()));
    g_mime_parser_set_format(message_parser.get(), GMIME_FORMAT_MESSAGE);
    GRef<GMimeMessage> msg(g_mime_parser_construct_message(message_parser.get(), nullptr));
    if (!msg.get()) return fail(CoreError::parse("message illisible"));
    m = convert_message(msg.get(), budget, 0, header_block_of(bytes));
  }
  return std::shared_ptr<const ParsedMessage>(std::move(m));
}

}  // namespace

Result<std::shared_ptr<const ParsedMessage>> parse_message(std::string_view bytes, const ParseLimits& limits) {
  return read_message(bytes, limits, false);
}

Result<std::shared_ptr<const ParsedMessage>> parse_message_through_gmime(std::string_view bytes,
                                                                         const ParseLimits& limits) {
  return read_message(bytes, limits, true);
}

std::string html_to_text(std::string_view html) { return base::text::html_visible_lines(html); }

}  // namespace kelv::core::mail::mime
