/*
 * Holds the consent flag for crash reports and removes personal data from report events. The flag
 * is loaded from the settings store and changes with diagnostics_setting_set; scrub_event reads it
 * first and gives nothing back while it is off. Otherwise scrub_event erases or empties fields
 * that can carry user data, replaces error texts by the fixed codes of error_category, and passes
 * stack frames to scrub_frames, which masks paths through redact_path.
 */
#include "core/diagnostics/diagnostics.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <re2/re2.h>

namespace kelv::core::diagnostics {

namespace {

std::atomic<std::uint8_t> DIAGNOSTICS_ENABLED{0};

// RE2's \s is ASCII-only; the home-directory pattern stops at any Unicode
// white space, spelled out here.
constexpr std::string_view kUnicodeSpace =
    "\\t\\n\\x0B\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}";

const RE2& email_re() {
  static const RE2 re("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)+");
  return re;
}

// Group 1 keeps the prefix so that redact_text can put it back: "/home/alice/x" becomes
// "/home/[user]/x". The name ends at a slash, a backslash or white space.
const RE2& home_re() {
  static const RE2 re("(?i)(/home/|/Users/|\\\\Users\\\\)[^/\\\\" + std::string(kUnicodeSpace) + "]+");
  return re;
}

struct PanicWords {
  std::string_view code;
  std::vector<std::string_view> words;
};

// Our "panics" are exceptions; these are the distinctive words of the texts
// the standard library (and our own checked helpers) give each kind.
const std::array<PanicWords, 7>& panic_table() {
  static const std::array<PanicWords, 7> table = {{
      {"panic:str_boundary",
       {"is not a char boundary", "byte index", "basic_string::substr", "basic_string::at",
        "basic_string::replace", "basic_string::erase", "basic_string::insert", "basic_string::compare",
        "basic_string_view::substr", "basic_string_view::at", "basic_string_view::compare"}},
      {"panic:index_out_of_bounds",
       {"index out of bounds", "vector::_M_range_check", "array::at", "deque::_M_range_check",
        "bitset::", "span::"}},
      {"panic:unwrap_none", {"bad optional access", "called `Option::unwrap()` on a `None` value"}},
      {"panic:unwrap_err", {"bad access to std::expected", "bad_expected_access", "called `Result::unwrap()`"}},
      {"panic:arithmetic", {"overflow", "division by zero", "divide by zero", "attempt to divide"}},
      {"panic:borrow", {"already borrowed", "already mutably borrowed"}},
      {"panic:lock", {"poisoned", "Resource deadlock avoided"}},
  }};
  return table;
}

// Accepts 1 to 64 ASCII characters shaped like a qualified name. "std::out_of_range" passes; a
// template name such as "Foo<int>" fails at the "<", and scrub_event then reports "Error".
bool valid_exception_type(std::string_view t) {
  if (t.empty() || t.size() > 64) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(t[0]) && t[0] != '_') return false;
  for (char c : t) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != ':' && c != '_') return false;
  }
  return true;
}

std::optional<std::string> login_name() {
  if (const char* u = std::getenv("USER"); u && *u) return std::string(u);
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return std::string(pw->pw_name);
  return std::nullopt;
}

void redact_field(nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_string()) *it = redact_path(it->get<std::string>());
}

}  // namespace

bool diagnostics_enabled() { return DIAGNOSTICS_ENABLED.load(std::memory_order_relaxed) != 0; }
void set_diagnostics_enabled(bool on) { DIAGNOSTICS_ENABLED.store(on ? 1 : 0, std::memory_order_relaxed); }

Consent diagnostics_setting_read(SettingsAccess& settings) {
  auto v = settings.get(kSettingKey);
  if (!v) return Consent::NeverChosen;
  // v is a result around an optional: a missing value compares unequal to both strings and falls
  // through to NeverChosen.
  if (*v == "on") return Consent::On;
  if (*v == "off") return Consent::Off;
  return Consent::NeverChosen;
}

void diagnostics_load(SettingsAccess& settings) {
  set_diagnostics_enabled(diagnostics_setting_read(settings) == Consent::On);
}

Result<void> diagnostics_setting_set(SettingsAccess& settings, bool enabled) {
  auto r = settings.set(kSettingKey, enabled ? "on" : "off");
  if (!r) return r;
  set_diagnostics_enabled(enabled);
  return {};
}

const std::string& crash_release_name() {
  static const std::string name = "kelvaran-core@" + std::string(kReleaseVersion);
  return name;
}

std::string error_category(std::optional<std::string_view> text) {
  if (!text) return "error";
  static const std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"I/O:", "error:io"},         {"database:", "error:db"},       {"keyring:", "error:keyring"},
      {"secret store:", "error:secret"}, {"IMAP:", "error:imap"},   {"SMTP:", "error:smtp"},
      {"POP3:", "error:pop3"},      {"TLS:", "error:tls"},           {"parse:", "error:parse"},
      {"not found:", "error:not_found"}, {"invalid:", "error:invalid"},
  };
  for (auto& [prefix, code] : kPrefixes) {
    if (text->starts_with(prefix)) return std::string(code);
  }
  // Words may stand anywhere in the text, so the prefixes are tried first: "database: integer
  // overflow" gives "error:db", not "panic:arithmetic". Among the entries the first match in table
  // order wins.
  for (auto& entry : panic_table()) {
    for (auto w : entry.words) {
      if (text->find(w) != std::string_view::npos) return std::string(entry.code);
    }
  }
  return "error";
}

std::string redact_text(std::string_view text) {
  std::string out(text);
  RE2::GlobalReplace(&out, email_re(), "[email]");
  RE2::GlobalReplace(&out, home_re(), "\\1[user]");
  return out;
}

std::string redact_path(std::string_view path) {
  std::string out = redact_text(path);
  auto user = login_name();
  // A one-letter login name would match too many ordinary path components, so it is not masked.
  if (!user || user->size() < 2) return out;
  // Whole path components only: "/srv/alice/x" but not "/srv/alicebox".
  std::string result;
  std::size_t start = 0;
  // For "/srv/alice" and the user alice the components are "", "srv" and "alice", giving
  // "/srv/[user]". The last one ends at size 10, which sets start to 11 and stops the loop.
  while (start <= out.size()) {
    auto end = out.find_first_of("/\\", start);
    if (end == std::string::npos) end = out.size();
    auto comp = std::string_view(out).substr(start, end - start);
    result += (comp == *user) ? std::string_view("[user]") : comp;
    if (end < out.size()) result += out[end];
    start = end + 1;
  }
  return result;
}

void scrub_frames(nlohmann::json& frames) {
  if (!frames.is_array()) return;
  for (auto& f : frames) {
    if (!f.is_object()) continue;
    redact_field(f, "filename");
    redact_field(f, "abs_path");
    redact_field(f, "package");
    for (const char* k : {"vars", "pre_context", "post_context"}) {
      // The fields stay present but empty: an object remains an object, and anything else becomes
      // an array.
      if (auto it = f.find(k); it != f.end()) *it = it->is_object() ? nlohmann::json::object() : nlohmann::json::array();
    }
    f.erase("context_line");
  }
}

// Works on its own copy and returns it changed. Top-level keys not named below, such as event_id
// or release, pass through as they are, so a new field that may hold personal data needs its own
// handling here.
std::optional<nlohmann::json> scrub_event(nlohmann::json event) {
  if (!diagnostics_enabled()) return std::nullopt;
  if (!event.is_object()) return std::nullopt;
  for (const char* k : {"user", "request", "server_name", "message", "logentry", "logger", "transaction", "template"}) {
    event.erase(k);
  }
  for (const char* k : {"breadcrumbs", "threads"}) {
    if (event.contains(k)) event[k] = nlohmann::json::array();
  }
  for (const char* k : {"extra", "tags"}) {
    if (event.contains(k)) event[k] = nlohmann::json::object();
  }
  // Contexts are filtered the other way round, by a list of what may stay: an entry not named here
  // is dropped.
  if (auto it = event.find("contexts"); it != event.end() && it->is_object()) {
    nlohmann::json kept = nlohmann::json::object();
    for (const char* k : {"os", "runtime", "compiler"}) {
      if (it->contains(k)) kept[k] = (*it)[k];
    }
    *it = std::move(kept);
  }
  if (auto it = event.find("stacktrace"); it != event.end() && it->is_object() && it->contains("frames")) {
    scrub_frames((*it)["frames"]);
  }
  auto ex = event.find("exception");
  nlohmann::json* values = nullptr;
  // Two layouts are accepted: an object with "values", as make_event builds it, and a bare array.
  if (ex != event.end()) {
    if (ex->is_object() && ex->contains("values")) values = &(*ex)["values"];
    else if (ex->is_array()) values = &*ex;
  }
  if (values && values->is_array()) {
    for (auto& v : *values) {
      if (!v.is_object()) continue;
      auto val = v.find("value");
      // A value is written even where none was: a missing or non-string one becomes "error". A
      // text containing "vector::_M_range_check" becomes "panic:index_out_of_bounds", so nothing
      // of the original wording stays.
      v["value"] = error_category(val != v.end() && val->is_string()
                                      ? std::optional<std::string_view>(val->get_ref<const std::string&>())
                                      : std::nullopt);
      if (auto t = v.find("type"); t != v.end()) {
        // A missing type stays missing; one that is not a string or not a plain name is replaced,
        // since it could carry free text.
        if (!t->is_string() || !valid_exception_type(t->get_ref<const std::string&>())) *t = "Error";
      }
      if (auto m = v.find("mechanism"); m != v.end() && m->is_object()) {
        m->erase("description");
        m->erase("help_link");
        if (m->contains("data")) (*m)["data"] = nlohmann::json::object();
      }
      for (const char* st : {"stacktrace", "raw_stacktrace"}) {
        if (auto s = v.find(st); s != v.end() && s->is_object() && s->contains("frames")) {
          scrub_frames((*s)["frames"]);
        }
      }
    }
  }
  return event;
}

}  // namespace kelv::core::diagnostics
