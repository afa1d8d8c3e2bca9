/*
 * Turns command-line arguments into launch actions, and those actions into the JSON text that
 * passes between instances and back. Each argument is tried first as a mailto: link and then as a
 * message file; what fits neither is dropped, so one bad argument does not lose the others. The
 * JSON functions instead return one error in place of the whole list. The log description depends
 * on the logger's level at the moment of the call.
 */
#include "app/startup/launch.h"

#include <system_error>

#include "app/helpers/recipients.h"
#include "app/helpers/trim.h"
#include "core/mail/mime/unsubscribe.h"
#include "base/text/charsets.h"
#include "base/text/small_text.h"
#include "core/records/launch.h"
#include "shim/log.h"

namespace kelv::app::startup {
namespace {

// A query value of a form: "+" is a space, then percent escapes.
std::string form_decode(std::string_view s) {
  std::string spaced(s);
  for (char& c : spaced) {
    // Done before the percent escapes, so an escaped plus survives: "a+b%2Bc" becomes "a b+c".
    if (c == '+') c = ' ';
  }
  return core::mail::mime::percent_decode_lossy(spaced);
}

std::string lossy_utf8(std::string_view bytes) {
  return base::text::decode_charset("utf-8", bytes);
}

// Only `s` is folded, so `prefix` must be given in lower case; bytes outside A-Z compare as they
// are, whatever the locale.
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ascii_ci(a, b);
}

}  // namespace

std::optional<MailtoLaunch> parse_mailto(std::string_view text) {
  std::string_view s = helpers::trim_whitespace(text);
  if (!starts_with_ascii_ci(s, "mailto:")) return std::nullopt;
  s.remove_prefix(7);
  // A URL cannot hold raw spaces or controls.
  for (char c : s) {
    // Without the cast, UTF-8 bytes above 0x7f would be negative where char is signed, and the
    // link would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  // Cut before the "?" search, so a "?" inside the fragment does not start a query.
  if (auto hash = s.find('#'); hash != std::string_view::npos) s = s.substr(0, hash);
  std::string_view path = s;
  std::string_view query;
  if (auto q = s.find('?'); q != std::string_view::npos) {
    path = s.substr(0, q);
    query = s.substr(q + 1);
  }
  MailtoLaunch out;
  out.to = mailto_recipients(core::mail::mime::percent_decode_lossy(path));
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    std::string name = form_decode(pair.substr(0, eq));
    // The first subject wins and other fields are skipped: in "body=x&subject=Hi+you" the first
    // pass drops 7 characters and the second reads "Hi you".
    if (name == "subject") {
      out.subject = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
      break;
    }
    // Needed to end the loop: with npos, amp + 1 wraps to 0 and nothing would be removed.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

std::vector<std::string> mailto_recipients(std::string_view address_part) {
  return helpers::split_list_items(address_part, ',');
}

std::vector<std::string> launch_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

std::optional<std::filesystem::path> eml_path_of(std::string_view arg) {
  std::filesystem::path path;
  if (arg.starts_with("file://")) {
    std::string_view rest = arg.substr(7);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !ascii_iequals(host, "localhost")) return std::nullopt;
    std::string_view p = rest.substr(slash);
    // Cut before decoding, so a name holding "%3F" or "%23" keeps its "?" or "#".
    if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
    path = std::filesystem::path(base::text::percent_decode_bytes(p));
  } else {
    path = std::filesystem::path(std::string(arg));
  }
  std::string ext = path.extension().native();
  if (!ascii_iequals(ext, ".eml")) return std::nullopt;
  std::error_code ec;
  // Fails for a missing file, and makes a relative argument absolute, which matters when the
  // action goes to an instance with another working directory.
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  if (!std::filesystem::is_regular_file(canonical, ec) || ec) return std::nullopt;
  return canonical;
}

std::vector<Launch> parse_launch_args(const std::vector<std::string>& args) {
  std::vector<Launch> out;
  for (const auto& arg : args) {
    // A link that does not parse is dropped here and not tried as a file name.
    if (starts_with_ascii_ci(arg, "mailto:")) {
      if (auto m = parse_mailto(arg)) out.emplace_back(std::move(*m));
      continue;
    }
    if (arg.starts_with("file://")) {
      // A URL that does not name a local file is dropped without a word.
      std::string_view rest = std::string_view(arg).substr(7);
      auto slash = rest.find('/');
      if (slash == std::string_view::npos) continue;
      std::string_view host = rest.substr(0, slash);
      if (!host.empty() && !ascii_iequals(host, "localhost")) continue;
    }
    // A local URL that is refused here still reaches the DEBUG line; one that names another host
    // does not.
    if (auto p = eml_path_of(arg)) {
      out.emplace_back(EmlLaunch{std::move(*p)});
      continue;
    }
    kelv::log::get("app")->debug("argument ignoré : {}", lossy_utf8(arg));
  }
  return out;
}

std::expected<std::string, std::string> launches_to_json(const std::vector<Launch>& launches) {
  std::vector<core::records::Launch> records;
  records.reserve(launches.size());
  for (const auto& l : launches) {
    core::records::Launch r;
    if (const auto* m = std::get_if<MailtoLaunch>(&l)) {
      r.kind = core::records::Launch::Kind::Mailto;
      r.mailto = {m->to, m->subject};
    } else {
      r.kind = core::records::Launch::Kind::Eml;
      r.path = std::get<EmlLaunch>(l).path.native();
    }
    records.push_back(std::move(r));
  }
  return core::records::json_write_launch_list(records);
}

std::expected<std::vector<Launch>, std::string> launches_from_json(std::string_view text) {
  auto records = core::records::read_json<std::vector<core::records::Launch>>(text);
  if (!records) return std::unexpected(records.error().text());
  std::vector<Launch> out;
  out.reserve(records->size());
  for (auto& r : *records) {
    if (r.kind == core::records::Launch::Kind::Mailto) {
      out.emplace_back(MailtoLaunch{std::move(r.mailto.to), std::move(r.mailto.subject)});
    } else {
      out.emplace_back(EmlLaunch{std::filesystem::path(std::move(r.path))});
    }
  }
  return out;
}

std::string describe_launch_for_log(const Launch& launch) {
  const bool trace = kelv::log::get("app")->should_log(spdlog::level::trace);
  if (const auto* m = std::get_if<MailtoLaunch>(&launch)) {
    if (trace) {
      std::string to;
      for (const auto& r : m->to) to += (to.empty() ? "" : ", ") + r;
      return "mailto à " + to + " objet " + m->subject;
    }
    return "mailto à " + std::to_string(m->to.size()) + " destinataire(s)";
  }
  const auto& p = std::get<EmlLaunch>(launch).path;
  // Unless at TRACE, only the last component shows: "/home/u/a.eml" gives "eml …/a.eml".
  return "eml " + (trace ? lossy_utf8(p.native()) : p.filename().empty() ? std::string() : std::string("…/") + lossy_utf8(p.filename().native()));
}

}  // namespace kelv::app::startup
