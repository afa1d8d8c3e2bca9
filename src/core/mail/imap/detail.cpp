/*
 * Turns raw message bytes into the reader's MailDetail and runs the downloads that supply them. A
 * message is parsed, examined by the security reader and assembled by build_detail; the callers of
 * build_detail then add the flags, which the bytes do not contain. A download connects, selects
 * the folder and passes through fetch_whole_each, which converts messages on worker threads and
 * hands them on in answer order. The installed SVG rasteriser is process-wide state behind a
 * mutex, because those workers reach it while building details.
 */
#include "core/mail/imap/detail.h"
#include "core/net/account_pins.h"

#include <mutex>

#include "core/mail/calendar/invite.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/ordered_workers.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/mail/imap/summary.h"
#include "core/mail/mime/contents.h"
#include "core/mail/mime/meta.h"
#include "core/mail/mime/reaction.h"
#include "core/mail/openpgp/recognition.h"
#include "base/text/base64.h"
#include "base/text/charsets.h"
#include "core/raster/svg.h"
#include "base/text/base64.h"

namespace kelv::core::mail::imap {
namespace {

// Whole messages waiting for their parse, at most.
constexpr std::size_t kParseLineBytes = 32u << 20;
// Messages gathered before a parse worker is woken for them.
constexpr std::size_t kParseGather = 4;

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values, which bytes above 127 can be.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The result points into the caller's text, which must outlive it.
std::string_view trim_view(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Changes A to Z only; other bytes, UTF-8 sequences included, pass through untouched.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A header value with its folding removed.
std::string unfolded(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw)
    if (c != '\r' && c != '\n') out.push_back(c);
  return out;
}

// Looks at the first mailbox only, after groups are flattened. If that one has no address the
// result is empty, even when a later one has an address.
std::optional<std::string> first_from_addr(const mime::ParsedMessage& m) {
  auto from = mime::flatten_addresses(m.from);
  if (from.empty()) return std::nullopt;
  const auto& addr = from.front().addr;
  if (!addr || addr->empty()) return std::nullopt;
  return addr;
}

// Guards installed_rasterizer(); take it around every access. Both are function-local statics, so
// they exist from first use, whatever the order in which other globals are initialised.
std::mutex& rasterizer_mutex() {
  static std::mutex m;
  return m;
}
SvgRasterizer& installed_rasterizer() {
  static SvgRasterizer r;
  return r;
}

// Base64 symbols enough for the first 200 octets of an attachment, which
// tell an armored OpenPGP payload.
constexpr std::size_t kPayloadHeadBase64 = 268;

// The detail of a parsed message; `include_content` false keeps contents
// only for images.
records::MailDetail build_detail(std::uint32_t uid, std::string_view folder, const mime::ParsedMessage& outer,
                                 const openpgp::SecurityAnalysis& analysis, bool include_content) {
  // seen, flagged and mdnSent are not set here: they come from the server or the store, and the
  // callers fill them in.
  records::MailDetail d;
  d.uid = uid;
  d.folder = std::string(folder);
  auto from = mime::flatten_addresses(outer.from);
  if (!from.empty()) d.from = imap::email_address_of(from.front());
  d.to = message_addresses(outer.to);
  d.cc = message_addresses(outer.cc);
  if (outer.subject) d.subject = base::text::fix_c1_controls(*outer.subject);
  if (outer.date) d.date = outer.date->unix_seconds;

  // Owns the unwrapped message for the rest of the function, since `content` below may refer to
  // it.
  std::shared_ptr<const mime::ParsedMessage> inner;
  if (analysis.inner_content) {
    if (auto p = mime::parse_message(*analysis.inner_content)) inner = std::move(*p);
  }
  const mime::ParsedMessage& content = inner ? *inner : outer;
  // The cache keeps the content of every image, with or without a content
  // id (the contents extraction alone keeps only referenced ones), and of
  // nothing else.
  auto extracted = mime::extract_contents(content, true);
  // The encrypted payload is named by its place in the detail's own
  // attachment list, which a digest or a winmail.dat expands: the views
  // follow that list, each with the start of its content.
  std::vector<std::string> heads;
  heads.reserve(extracted.attachments.size());
  // Each attachment gets a head, an empty one when it has no content or the content does not
  // decode. That keeps heads[i] and attachments[i] in step for the views.
  for (const auto& a : extracted.attachments) {
    std::string& head = heads.emplace_back();
    if (a.contentBase64) {
      const std::string_view b64 = *a.contentBase64;
      // 268 symbols are 67 whole groups of four, or 201 octets, so the cut falls between groups.
      // Shorter content is taken whole.
      if (auto bytes = base::text::base64_decode_text_padded(b64.substr(0, kPayloadHeadBase64))) head = std::move(*bytes);
    }
  }
  std::vector<openpgp::AttachmentView> views;
  for (std::size_t i = 0; i < heads.size(); ++i) views.push_back({extracted.attachments[i].mime, heads[i]});
  // Contents may be dropped only now that the heads have been read; done earlier, an encrypted
  // payload would have no start left to be recognised by.
  if (!include_content)
    for (auto& a : extracted.attachments)
      if (!lower_ascii(a.mime).starts_with("image/")) a.contentBase64.reset();
  d.bodyText = std::move(extracted.text);
  d.bodyHtml = std::move(extracted.html);
  // Moving the vector hands over its buffer and leaves the elements in place, so anything in
  // `views` that points at an attachment's type text stays valid for the call below.
  d.attachments = std::move(extracted.attachments);

  d.security =
      openpgp::complete_message_security(analysis.security, views, d.bodyText).value_or(records::MailSecurity{});
  // Runs after the security step because it can rewrite an attachment's type and content; the
  // views have to describe the attachments as they were received.
  rasterize_inline_svgs(d.attachments);

  d.messageId = outer.message_id;
  d.references = references_of(outer);
  d.receiptTo = receipt_to(outer);
  std::optional<calendar::CalendarRefused> refused;
  d.calendar = calendar::find_calendar_invite(outer, &refused);
  if (refused) d.calendarRefused = records::CalendarRefused{refused->limit, refused->max};
  if (auto r = mime::reaction_from_message(outer)) d.reaction = records::MessageReaction{r->emoji_list, r->target};
  d.meta = mime::mail_meta_from_message(outer);
  // These two marks come from the server's flags, not from the message, so they start false and
  // detail_from_fetched sets them from its item.
  d.meta.answered = false;
  d.meta.forwarded = false;
  return d;
}

}  // namespace

CoreError detail_parse_error() { return CoreError::parse(base::texts::CoreText::Imap_detail_parse_failed); }

Result<records::MailDetail> parse_email_detail(std::uint32_t uid, std::string_view folder, std::string_view raw,
                                               bool seen, bool flagged) {
  auto outer = mime::parse_message(raw);
  if (!outer) return std::unexpected(detail_parse_error());
  // The analysis gets the complete raw bytes as well as the sender, not the parsed form, because
  // signatures cover exact octets.
  auto analysis = openpgp::message_security(raw, first_from_addr(**outer));
  auto d = build_detail(uid, folder, **outer, analysis, true);
  d.seen = seen;
  d.flagged = flagged;
  // No flag list reaches this function, so the receipt mark starts false; a caller that knows
  // better overwrites it, as detail_from_fetched does.
  d.mdnSent = false;
  return d;
}

std::optional<records::MailDetail> detail_from_fetched(std::string_view folder, const FetchItem& item) {
  // IMAP UIDs start at 1, so 0 cannot name a message.
  if (!item.uid || *item.uid == 0) return std::nullopt;
  const std::string* body = item.whole_message();
  if (!body) return std::nullopt;
  const bool seen = item.has_flag("\\Seen");
  const bool flagged = item.has_flag("\\Flagged");
  const bool mdn = has_mdn_sent_flag(item);
  const auto [answered, forwarded] = answered_forwarded_flags(item);
  auto outer = mime::parse_message(*body);
  if (!outer) return std::nullopt;
  auto analysis = openpgp::message_security(*body, first_from_addr(**outer));
  records::MailDetail d;
  // Without unwrapped content the parse and analysis at hand are used, and only images keep their
  // content. With it, parse_email_detail parses and analyses the bytes again and keeps the content
  // of every attachment.
  if (!analysis.inner_content) {
    d = build_detail(*item.uid, folder, **outer, analysis, false);
    d.seen = seen;
    d.flagged = flagged;
  } else {
    auto full = parse_email_detail(*item.uid, folder, *body, seen, flagged);
    if (!full) return std::nullopt;
    d = std::move(*full);
  }
  // Set last, because both branches leave these three marks false.
  d.mdnSent = mdn;
  d.meta.answered = answered;
  d.meta.forwarded = forwarded;
  return d;
}

ImapTarget imap_target_of(const records::Account& account) {
  ImapTarget t;
  t.host = account.imapHost;
  t.port = account.imapPort;
  // There is no default case, so a compiler with switch warnings enabled points here when Security
  // gains a value.
  switch (account.imapSecurity) {
    case records::Security::Ssl: t.security = "ssl"; break;
    case records::Security::Starttls: t.security = "starttls"; break;
    case records::Security::None: t.security = "none"; break;
  }
  t.user = account.email;
  // The pin is looked up by account id, so two accounts on the same host can have different ones.
  t.pinned_cert_sha256 = net::account_pin_incoming(account.id);
  return t;
}

boost::asio::awaitable<Result<std::vector<records::MailDetail>>> fetch_full_bodies(
    ImapTarget target, SessionCredential credential, std::string folder, std::vector<std::uint32_t> uids,
    FullBodyOptions options) {
  std::vector<records::MailDetail> out;
  // Reads the size before `uids` is moved into the call below.
  out.reserve(uids.size());
  auto r = co_await fetch_full_bodies_each(
      std::move(target), std::move(credential), std::move(folder), std::move(uids),
      [&](records::MailDetail&& d) -> Result<void> {
        out.push_back(std::move(d));
        return {};
      },
      std::move(options));
  // On an error the details gathered so far are dropped; fetch_full_bodies_each is the form that
  // lets a caller keep them.
  if (!r) co_return std::unexpected(r.error());
  co_return out;
}

namespace {

// One FETCH of whole messages, each item turned into `Out` by `make` on the
// bulk pool while the answer goes on arriving, handed to `on_message` in
// the server's order.
template <class Out, class Make>
boost::asio::awaitable<Result<void>> fetch_whole_each(ImapClient& session, std::span<const std::uint32_t> uids,
                                                      std::string_view attributes, Make make,
                                                      const std::function<Result<void>(Out&&)>& on_message,
                                                      std::chrono::milliseconds timeout) {
  // With no UIDs there is no set to send, and IMAP has no notation for an empty one.
  if (uids.empty()) co_return Result<void>{};
  // The set only lets through answers to what was asked: an unsolicited
  // FETCH of another UID never reaches the cache. An item without body is
  // another client's flag change.
  //
  // Messages are parsed, and their signatures checked, on worker threads
  // while the answer goes on arriving: a signed message costs a gpg
  // process of its own, and one at a time those would set the pace of the
  // whole download. The caller still receives them in the server's order.
  // A worker is woken for a few messages at a time, not for each.
  std::optional<CoreError> failed;
  // Four workers, for example, give a limit of 8 items. The item limit bounds a run of small
  // messages, the byte limit a run of large ones.
  const std::size_t threads = bulk_worker_count();
  OrderedWorkers<std::optional<Out>> workers(
      {.threads = threads, .max_items = 2 * threads, .max_bytes = kParseLineBytes, .gather = kParseGather},
      [&](std::optional<Out>&& d) -> Result<void> {
        // An empty result is a message that `make` could not use. It is passed over without an
        // error, and the messages after it still go out.
        if (!d) return {};
        return on_message(std::move(*d));
      });
  auto fetched = co_await session.uid_fetch_each(
      uids, attributes,
      [&](FetchOutcome&& o) {
        // The callback has no return value with which to stop the command, so once `failed` is set
        // each further response is dropped here.
        if (failed) return;
        if (!o) {
          failed = unreadable_response();
          return;
        }
        if (!o->uid || o->whole_message() == nullptr) return;
        // Measured before the item is moved into the work below, which leaves nothing dependable
        // to measure.
        const std::size_t bytes = o->whole_message()->size();
        // The item is moved in because the work may run after this callback has returned. `make`
        // can be held by reference: it is a parameter in the coroutine frame and is destroyed only
        // after `workers`.
        auto work = [&make, item = std::move(*o)]() mutable { return make(item); };
        if (auto r = workers.push(bytes, std::move(work)); !r) failed = std::move(r.error());
      },
      timeout);
  // What arrived before a failure is handed over before the failure.
  if (!failed)
    if (auto r = workers.finish(); !r) failed = std::move(r.error());
  // A failure of the command itself is reported ahead of one met while handling its messages.
  if (!fetched) co_return std::unexpected(imap_error_text(fetched.error()));
  if (failed) co_return std::unexpected(std::move(*failed));
  co_return Result<void>{};
}

}  // namespace

boost::asio::awaitable<Result<void>> fetch_full_bodies_on(
    ImapClient& session, std::string_view folder, std::span<const std::uint32_t> uids,
    const std::function<Result<void>(records::MailDetail&&)>& on_message, std::chrono::milliseconds timeout) {
  // `folder` is captured as a view and read on worker threads, so the caller's string must last
  // until the awaited call has ended.
  auto make = [folder](FetchItem& item) { return detail_from_fetched(folder, item); };
  co_return co_await fetch_whole_each<records::MailDetail>(session, uids, "(UID FLAGS BODY.PEEK[])", make, on_message,
                                                           timeout);
}

boost::asio::awaitable<Result<void>> fetch_whole_with_rows_on(
    ImapClient& session, std::string_view folder, std::span<const std::uint32_t> uids,
    const std::function<Result<void>(WholeWithRow&&)>& on_message, std::chrono::milliseconds timeout) {
  auto make = [folder](FetchItem& item) -> std::optional<WholeWithRow> {
    WholeWithRow out;
    // fetch_whole_each lets no item without a UID reach `make`, so the dereference needs no check.
    out.uid = *item.uid;
    out.detail = detail_from_fetched(folder, item);
    // The detail is taken from the item first, as it arrived, since add_list_sections is given the
    // item itself to work on. `out` is returned even when both parts are empty, so the caller
    // still learns of the UID.
    if (add_list_sections(item)) out.row = list_row_from_fetch(folder, item);
    return out;
  };
  co_return co_await fetch_whole_each<WholeWithRow>(session, uids, kWholeWithListAttributes, make, on_message, timeout);
}

boost::asio::awaitable<Result<void>> fetch_full_bodies_each(
    ImapTarget target, SessionCredential credential, std::string folder, std::vector<std::uint32_t> uids,
    std::function<Result<void>(records::MailDetail&&)> on_message, FullBodyOptions options) {
  // Returns before connecting, so an empty request costs no session.
  if (uids.empty()) co_return Result<void>{};
  auto session = co_await connect_imap(std::move(target), credential, options.connect);
  if (!session) co_return std::unexpected(session.error());
  auto selected = co_await session->select(folder, options.select);
  // The connect error above is already a CoreError and passes through as it is; a SELECT error is
  // one of the protocol client's and is converted first.
  if (!selected) co_return std::unexpected(imap_error_text(selected.error()));
  // `folder` and `uids` are this coroutine's own parameters, so the view and span passed on stay
  // valid throughout the fetch.
  auto fetched = co_await fetch_full_bodies_on(*session, folder, uids, on_message, options.fetch);
  if (!fetched) co_return std::unexpected(std::move(fetched.error()));
  (void)co_await session->logout(options.logout);
  co_return Result<void>{};
}

std::optional<std::string> receipt_to(const mime::ParsedMessage& m) {
  if (const auto* auto_submitted = m.header("Auto-Submitted")) {
    const std::string v = unfolded(auto_submitted->raw_value);
    const auto t = trim_view(v);
    // Any value but "no" marks an automatic message, and none of those yields a receipt address:
    // "auto-replied" ends here. A missing or blank header does not count as automatic.
    if (!t.empty() && lower_ascii(t) != "no") return std::nullopt;
  }
  const auto* dnt = m.header("Disposition-Notification-To");
  if (!dnt) return std::nullopt;
  const std::string whole = unfolded(dnt->raw_value);
  std::string_view v = trim_view(whole);
  const auto lt = v.rfind('<'), gt = v.rfind('>');
  // The last bracket pair wins, so brackets inside a display name do no harm: "x <y>" <z> gives z.
  // Without a proper pair the whole value goes on.
  if (lt != std::string_view::npos && gt != std::string_view::npos && lt < gt) v = v.substr(lt + 1, gt - lt - 1);
  // A bare list "a, b" is cut to a. With no comma find returns npos, and substr then takes
  // everything.
  v = trim_view(v.substr(0, v.find(',')));
  // What is left must contain an @ and no inner whitespace; a display name or broken value gives
  // no receipt address rather than a wrong one.
  if (v.find('@') == std::string_view::npos) return std::nullopt;
  for (char c : v)
    if (is_space(c)) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> references_of(const mime::ParsedMessage& m) { return m.references; }

records::EmailAddress email_address_of(const mime::AddressItem& a) {
  records::EmailAddress e;
  // An empty name is left unset, so that callers have a single form of "no name". A missing
  // address, by contrast, becomes an empty string.
  if (a.name && !a.name->empty()) e.name = base::text::fix_c1_controls(*a.name);
  e.addr = a.addr.value_or("");
  return e;
}

std::vector<records::EmailAddress> message_addresses(const std::vector<mime::AddressItem>& header) {
  std::vector<records::EmailAddress> out;
  for (const auto& a : mime::flatten_addresses(header)) out.push_back(imap::email_address_of(a));
  return out;
}

namespace {

bool is_system_flag(std::string_view flag) {
  static constexpr std::string_view kSystem[] = {"\\Seen", "\\Answered", "\\Flagged", "\\Deleted", "\\Draft", "\\Recent"};
  for (auto s : kSystem) {
    if (ascii_iequals(flag, s)) return true;
  }
  return false;
}

}  // namespace

// The system flag test matters only for a caller's own keyword: all of those flags begin with a
// backslash, so none can equal the default one.
bool has_mdn_sent_keyword(const std::vector<std::string>& flags, std::string_view keyword) {
  for (const auto& f : flags) {
    if (!is_system_flag(f) && ascii_iequals(f, keyword)) return true;
  }
  return false;
}

bool has_mdn_sent_flag(const FetchItem& item) { return has_mdn_sent_keyword(item.flags); }

// The pair is (answered, forwarded). Forwarding has no system flag in IMAP, hence the $Forwarded
// keyword.
std::pair<bool, bool> answered_forwarded_flags(const FetchItem& item) {
  return {item.has_flag("\\Answered"), item.has_flag("$Forwarded")};
}

void set_svg_rasterizer(SvgRasterizer r) {
  std::lock_guard lock(rasterizer_mutex());
  installed_rasterizer() = std::move(r);
}

void rasterize_inline_svgs(std::vector<records::Attachment>& attachments) {
  SvgRasterizer r;
  {
    // The function is copied under the lock and called after its release, so parse workers do not
    // wait for each other's images and a replacement cannot disturb a run under way.
    std::lock_guard lock(rasterizer_mutex());
    r = installed_rasterizer();
  }
  rasterize_inline_svgs(attachments, r);
}

void rasterize_inline_svgs(std::vector<records::Attachment>& attachments, const SvgRasterizer& rasterizer) {
  for (auto& a : attachments) {
    // Attached messages are visited before the content check, because such an attachment may have
    // no content of its own and would otherwise be skipped together with its images.
    if (a.message) rasterize_inline_svgs(a.message->attachments, rasterizer);
    if (!a.contentBase64) continue;
    auto bytes = base::text::base64_decode_padded(*a.contentBase64);
    if (!bytes || !raster::looks_like_svg(a.mime, *bytes)) continue;
    // Without a content id no body can refer to the image, and without a rasteriser there is no
    // bitmap to show; either way the attachment stays listed, without its content.
    if (!a.contentId || !rasterizer) {
      a.contentBase64.reset();
      continue;
    }
    auto bitmap = rasterizer(*bytes);
    if (!bitmap) {
      a.contentBase64.reset();
      continue;
    }
    // Type and content change together, so the type always describes the bytes stored beside it.
    a.mime = std::move(bitmap->first);
    a.contentBase64 = base::text::base64_encode(bitmap->second);
  }
}

// The output must stay byte for byte the same, because drop_synthesized_html recognises generated
// HTML by comparing with it. Each input character is handled once, so the ampersand of an added
// entity is not escaped again; line breaks pass unchanged.
std::string synthesized_html(std::string_view text) {
  std::string out = "<html><body>";
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  out += "</body></html>";
  return out;
}

void drop_synthesized_html(std::optional<std::string>& body_text, std::optional<std::string>& body_html,
                           std::vector<records::Attachment>& attachments) {
  // Only an exact match is dropped, so HTML that differs by a single byte is kept as the sender's
  // own. With either body missing nothing changes.
  if (body_text && body_html && *body_html == synthesized_html(*body_text)) body_html.reset();
  // Attached messages have bodies of their own and are treated alike at every depth.
  for (auto& a : attachments)
    if (a.message) drop_synthesized_html(a.message->bodyText, a.message->bodyHtml, a.message->attachments);
}

}  // namespace kelv::core::mail::imap
