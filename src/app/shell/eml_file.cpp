/*
 * Reads a message file, turns it into display texts and shows them in a window of its own.
 * open_eml_file calls read_eml_file, which bounds the size and passes the bytes to
 * parse_eml_bytes; show_message_window then fills and shows the window. show_eml_content joins at
 * that last step with content already prepared. Shown windows are held in the OpenMessageWindows
 * record, which the counting and closing functions also use.
 */
#include "app/shell/eml_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "app/helpers/list_filters.h"
#include "app/helpers/local_time.h"
#include "app/runtime/ui_cell.h"
#include "app/shell/main_window.h"
#include "app/shell/message_window.h"
#include "base/text/charsets.h"
#include "shim/log.h"

namespace kelv::app::shell {
namespace {

namespace mime = core::mail::mime;

struct OpenMessageWindows {
  std::vector<std::shared_ptr<MessageWindow>> windows;
};

auto logger() { return kelv::log::get("app"); }

// A path's native bytes need not be valid UTF-8, so they pass through the charset decoder before
// reaching the log.
std::string display(const std::filesystem::path& p) {
  return base::text::decode_charset("utf-8", p.native());
}

// The first plain text part wins, even an empty one. HTML is converted only when there is no such
// part, and a message with neither gives an empty text. The kind is checked because an index in
// either list may designate another kind of part.
std::string body_text(const mime::ParsedMessage& m) {
  for (std::size_t i : m.text_body) {
    if (const auto* p = m.part(i); p && p->kind == mime::BodyKind::Text) return p->body;
  }
  for (std::size_t i : m.html_body) {
    if (const auto* p = m.part(i); p && p->kind == mime::BodyKind::Html) return mime::html_to_text(p->body);
  }
  return {};
}

// The log names the failure as the system or the toolkit gave it.
std::string log_reason(const texts::FileRefusalReason& why, std::string_view technical) {
  using texts::FileRefusal;
  switch (why.kind) {
    case FileRefusal::TooLarge:
      if (why.size > 0) return "fichier trop gros (" + std::to_string(why.size) + " octets)";
      break;
    case FileRefusal::NotAMessage:
      return "message illisible";
    case FileRefusal::WindowFailed:
      return std::string(technical);
    default:
      break;
  }
  // A reason that carries no error number is worded as EIO.
  return std::generic_category().message(why.error != 0 ? why.error : EIO);
}

// A refusal is only logged: the window that was asked for does not open,
// and nothing else is shown.
void log_refused(const std::string& label, const texts::FileRefusalReason& why, std::string_view technical = {}) {
  logger()->warn("lecture de {} impossible : {}", label, log_reason(why, technical));
}

void show_message_window(const std::string& label, const EmlContent& c, MainWindow* main,
                         const std::function<void(bool)>& done) {
  auto fail = [&](const std::string& why) {
    log_refused(label, {texts::FileRefusal::WindowFailed}, why);
    if (done) done(false);
  };
  auto made = MessageWindow::create();
  if (!made) return fail(made.error());
  std::shared_ptr<MessageWindow> w = std::move(*made);
  if (main) {
    w->set_language(main->language());
    w->set_dark(main->get_dark_theme());
  }
  w->set_from(QString::fromStdString(c.from));
  w->set_to(QString::fromStdString(c.to));
  w->set_cc(QString::fromStdString(c.cc));
  w->set_subject(QString::fromStdString(c.subject));
  w->set_date(QString::fromStdString(c.date));
  w->set_body(QString::fromStdString(c.body));
  // The handler is stored in the window itself, so a shared pointer captured there would keep the
  // window alive for ever.
  std::weak_ptr<MessageWindow> weak = w;
  // Closing hides the window; the list lets it go when the next one opens.
  w->close_requested.install([weak] {
    if (auto s = weak.lock()) (void)s->hide();
  });
  // The window is not in the list yet, so after a failure here the local pointer is its last owner
  // and it is destroyed on return.
  if (auto shown = w->show(); !shown) return fail(shown.error());
  logger()->info("eml ouvert : {}", label);
  // The windows closed meanwhile are released outside the list's borrow:
  // each takes its own engine with it.
  auto& cell = runtime::thread_record<OpenMessageWindows>();
  std::vector<std::shared_ptr<MessageWindow>> windows;
  // This swap leaves the record empty; the trimmed list, with the new window added, goes back with
  // the second one. With one closed and one open window, the record ends up holding the open one
  // and the new one.
  cell.with_mut([&](OpenMessageWindows& s) { windows.swap(s.windows); });
  helpers::drop_closed_windows(windows);
  windows.push_back(std::move(w));
  cell.with_mut([&](OpenMessageWindows& s) { s.windows.swap(windows); });
  if (done) done(true);
}

}  // namespace

std::string format_address_list(const std::vector<mime::AddressItem>& items) {
  std::string out;
  bool first = true;
  for (const auto& a : mime::flatten_addresses(items)) {
    // The parser gives a bare address an empty name: an empty part is one
    // the header did not bring. Every address of the header has its place
    // in the line, one that brings neither part as an empty text.
    const bool has_name = a.name && !a.name->empty();
    const bool has_addr = a.addr && !a.addr->empty();
    // A flag rather than a test on `out`, because an empty first item must still be followed by a
    // separator. Items (N, a), (no name, b) and (neither) give "N <a>, b, ".
    if (!first) out += ", ";
    first = false;
    if (has_name && has_addr) out += *a.name + " <" + *a.addr + ">";
    else if (has_addr) out += *a.addr;
    else if (has_name) out += *a.name;
  }
  return out;
}

std::string eml_date_text(std::int64_t unix_seconds) {
  auto t = helpers::local_civil_time(unix_seconds);
  // The layout has four digits for the year, so other years give an empty text, as does a failed
  // conversion. 5 March 2024 at 7:09 local time gives "05/03/2024 07:09".
  if (!t || t->year < 0 || t->year > 9999) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04lld %02u:%02u", t->day, t->month, static_cast<long long>(t->year),
                t->hour, t->minute);
  return buf;
}

std::expected<EmlContent, texts::FileRefusalReason> read_eml_file(const std::filesystem::path& path) {
  using texts::FileRefusal;
  const auto too_large = [](std::uintmax_t size) {
    // A size of 0 means the size is not known, and the limit is then given as 0 too.
    return std::unexpected(texts::FileRefusalReason{FileRefusal::TooLarge, size, size > 0 ? kEmlSizeLimit : 0});
  };
  const auto system_refused = [](int error) {
    // A stream can fail without setting errno, and EIO then serves as the reason.
    return std::unexpected(texts::file_refusal_of_errno(error != 0 ? error : EIO));
  };
  std::error_code ec;
  // Tested first so that a directory is refused as EISDIR. An error of this test is ignored
  // because file_size meets it again just below.
  if (std::filesystem::is_directory(path, ec)) return system_refused(EISDIR);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return system_refused(ec.value());
  if (size > kEmlSizeLimit) return too_large(size);
  // Cleared so that a failed open is not blamed on an older error.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return system_refused(errno);
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // If the file shrank meanwhile, this cuts off the zero bytes that were never overwritten.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew after the size check is still bounded.
  if (in.peek() != std::char_traits<char>::eof()) {
    // A single byte beyond the measured size refuses the file. The new size is passed on only when
    // it exceeds the limit; a file that grew from 10 to 20 bytes is reported with 0.
    const auto now = std::filesystem::file_size(path, ec);
    return too_large(!ec && now > kEmlSizeLimit ? now : 0);
  }
  if (in.bad()) return system_refused(errno);
  auto parsed = parse_eml_bytes(bytes);
  // The size was checked above, so the parser's error text can be replaced by this one kind.
  if (!parsed) return std::unexpected(texts::FileRefusalReason{FileRefusal::NotAMessage});
  return std::move(*parsed);
}

std::expected<EmlContent, std::string> parse_eml_bytes(std::string_view bytes) {
  if (bytes.size() > kEmlSizeLimit)
    return std::unexpected("fichier trop gros (" + std::to_string(bytes.size()) + " octets)");
  auto parsed = mime::parse_message(bytes);
  // Two tests: the parse can fail, or succeed without yielding a message.
  if (!parsed || !*parsed) return std::unexpected(std::string("message illisible"));
  const mime::ParsedMessage& m = **parsed;
  EmlContent c;
  c.subject = m.subject.value_or("");
  c.from = format_address_list(m.from);
  c.to = format_address_list(m.to);
  c.cc = format_address_list(m.cc);
  if (m.date) c.date = eml_date_text(m.date->unix_seconds);
  c.body = body_text(m);
  return c;
}

// `done`, when given, runs exactly once and before this function returns, whether the window
// opened or not.
void open_eml_file(const std::filesystem::path& path, std::function<void(bool)> done) {
  // Read at once on the window's thread: the size limit, checked before any
  // byte is read, bounds the wait.
  auto content = read_eml_file(path);
  if (!content) {
    log_refused(display(path), content.error());
    if (done) done(false);
    return;
  }
  // The upgraded handle lives until the end of this statement, which keeps the main window valid
  // during the call. It may be null, and the new window then keeps its own language and theme.
  show_message_window(display(path), *content, main_window_cell().upgrade().get(), done);
}

bool show_eml_content(const EmlContent& content, const std::string& label) {
  bool shown = false;
  // Capturing the local by reference works because the callback runs before show_message_window
  // returns.
  show_message_window(label, content, main_window_cell().upgrade().get(), [&shown](bool ok) { shown = ok; });
  return shown;
}

// Includes windows the user has closed, which are only hidden and stay in the list until another
// one opens.
std::size_t open_message_window_count() {
  return runtime::thread_record<OpenMessageWindows>().borrow()->windows.size();
}

bool any_message_window_visible() {
  auto list = runtime::thread_record<OpenMessageWindows>().borrow();
  for (const auto& w : list->windows) {
    if (w->is_visible()) return true;
  }
  return false;
}

void close_all_message_windows() {
  // Declared outside the lambda so that the windows are destroyed at the end of the function,
  // after the record's borrow is over.
  std::vector<std::shared_ptr<MessageWindow>> gone;
  runtime::thread_record<OpenMessageWindows>().with_mut([&](OpenMessageWindows& s) { gone.swap(s.windows); });
}

}  // namespace kelv::app::shell
