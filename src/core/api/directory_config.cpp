/*
 * Turns stored settings into the values that calls to the directory and lists services need: base
 * addresses, session token, time limits and whether the password may go in plain form.
 * load_directory_config reads the settings anew on each call, and load_lists_client_config builds
 * on it but requires a token. The protected accounts are one newline-separated setting, written by
 * mark_directory_auth_protected and read by is_directory_auth_protected, both with ids folded the
 * same way. A setting that cannot be read ends the load with its error.
 */
#include "core/api/directory_config.h"

#include <mutex>

#include "core/api/api_config.h"
#include "base/text/unicode.h"
#include "core/storage/db/settings.h"

namespace kelv::core::api {

namespace text = kelv::base::text;

namespace {

constexpr std::string_view kDirectoryBaseUrl = "directory_base_url";
constexpr std::string_view kSessionToken = "directory_session_token";
constexpr std::string_view kAccountId = "directory_account_id";
constexpr std::string_view kAuthProtected = "directory_auth_protected";
constexpr std::string_view kListsBaseUrl = "listes_base_url";

std::string trim_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// Keeps empty lines: an empty text gives one empty line, and "a\r\nb\n" gives a, b and an empty
// one.
std::vector<std::string> split_lines(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto nl = s.find('\n', start);
    std::string_view line = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// Marking and looking up both pass through here, so " Ab " and "ab" are the same account.
std::string folded_id(std::string_view id) { return text::lower_full(text::trim_unicode_space(id)); }

// The read, merge and write of the protected list run under one lock.
std::mutex g_protected_mutex;

}  // namespace

Result<bool> is_directory_auth_protected(storage::CacheDb& db, std::string_view account_id) {
  const std::string id = folded_id(account_id);
  // Without an id there is nothing to look up; this also keeps an empty line in the list from
  // matching.
  if (id.empty()) return false;
  auto v = storage::kv_setting_get(db, kAuthProtected);
  if (!v) return fail(v.error());
  const auto& listed = *v;
  if (!listed) return false;
  for (const auto& line : split_lines(*listed)) {
    if (line == id) return true;
  }
  return false;
}

Result<void> mark_directory_auth_protected(storage::CacheDb& db, const std::vector<std::string>& account_ids) {
  // Held from read to write: two callers that both read the old list would otherwise each write it
  // back with only their own additions.
  std::lock_guard lock(g_protected_mutex);
  auto v = storage::kv_setting_get(db, kAuthProtected);
  if (!v) return fail(v.error());
  std::vector<std::string> lines = split_lines(v->value_or(""));
  // With no setting stored, the split of "" has left one empty line, which would become a blank
  // first entry.
  if (!*v) lines.clear();
  for (const auto& raw : account_ids) {
    const std::string id = folded_id(raw);
    if (id.empty() || std::find(lines.begin(), lines.end(), id) != lines.end()) continue;
    lines.push_back(id);
  }
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += '\n';
    joined += lines[i];
  }
  return storage::kv_setting_set(db, kAuthProtected, joined);
}

Result<DirectoryConfig> load_directory_config(storage::CacheDb& db) {
  DirectoryConfig c;
  auto base = storage::kv_setting_get(db, kDirectoryBaseUrl);
  if (!base) return fail(base.error());
  c.base_url = std::string(kDefaultDirectoryBaseUrl);
  if (const auto& stored = *base) {
    const std::string trimmed(text::trim_unicode_space(*stored));
    auto url = net::parse_url(trimmed);
    // A stored address that is empty, unparsable or not allowed gives way to the default without
    // an error.
    if (!trimmed.empty() && url && is_allowed_service_url(*url, false)) c.base_url = trimmed;
  }
  auto token = storage::kv_setting_get(db, kSessionToken);
  if (!token) return fail(token.error());
  if (const auto& stored = *token; stored && !stored->empty()) c.session_token = *stored;
  auto api = load_api_config(db);
  if (!api) return fail(api.error());
  c.api_base_url = api->api_base_url;
  auto account = storage::kv_setting_get(db, kAccountId);
  if (!account) return fail(account.error());
  auto protected_ = is_directory_auth_protected(db, account->value_or(""));
  if (!protected_) return fail(protected_.error());
  // With no account id stored, the lookup gets "" and answers false, so the plain form is allowed;
  // an error in the lookup fails the load instead of allowing it.
  c.plain_password_allowed = !*protected_;
  return c;
}

std::string directory_base_url_trimmed(const DirectoryConfig& c) { return trim_slashes(c.base_url); }
std::string api_base_url_trimmed(const DirectoryConfig& c) { return trim_slashes(c.api_base_url); }

Result<std::string> directory_session_token_or_error(const DirectoryConfig& c) {
  if (c.session_token) return *c.session_token;
  return fail(CoreError::message(base::texts::CoreText::Api_not_signed_in_to_the_kelvaran));
}

namespace {
net::HttpClient service_client(std::chrono::milliseconds limit) {
  net::HttpClientConfig config;
  config.default_headers = api_default_headers();
  config.timeout = limit;
  // The limit covers the whole request; connecting has no shorter one.
  config.connect_timeout = limit;
  return net::HttpClient(std::move(config));
}
}  // namespace

net::HttpClient build_directory_http_client() { return service_client(std::chrono::seconds(15)); }
net::HttpClient build_lists_http_client() { return service_client(std::chrono::seconds(20)); }

std::string bridge_relay_url(const DirectoryConfig& c) {
  std::string base = api_base_url_trimmed(c);
  // 8 and 7 are the lengths of the two prefixes; the test is case-sensitive, and a base with
  // neither prefix is kept as it is.
  if (base.starts_with("https://")) base = "wss://" + base.substr(8);
  else if (base.starts_with("http://")) base = "ws://" + base.substr(7);
  return base + "/v1/bridge";
}

Result<ListsConfig> load_lists_client_config(storage::CacheDb& db) {
  auto stored = storage::kv_setting_get(db, kListsBaseUrl);
  if (!stored) return fail(stored.error());
  std::string base(kDefaultListsBaseUrl);
  if (const auto& value = *stored; value && !value->empty()) base = *value;
  // The session token goes to this address: it must be https (or http to a
  // loopback host), like every other service address.
  auto url = net::parse_url(text::trim_unicode_space(base));
  // Unlike the directory address, a refused one is an error here and is not replaced by the
  // default. The validator supplies the wording; should it accept the address after all, the error
  // names the setting.
  if (!url || !is_allowed_service_url(*url, false)) {
    auto checked = validate_service_url(text::trim_unicode_space(base), ServiceKind::Directory);
    return fail(checked ? CoreError::invalid("listes_base_url") : checked.error());
  }
  auto dir = load_directory_config(db);
  if (!dir) return fail(dir.error());
  // The lists' refusals are sentences for the user, shown as they stand
  // (no kind word in front): plain messages.
  const auto& token = dir->session_token;
  if (!token) {
    return fail(CoreError::message(base::texts::CoreText::Api_sign_in_to_your_kelvaran_account));
  }
  // Spaces go first: a space after the last slash would otherwise keep that slash from being
  // trimmed.
  return ListsConfig{trim_slashes(text::trim_unicode_space(base)), *token};
}

// Only ASCII letters, digits, - and _ pass, so ab-1_x is returned unchanged, while a/b, a.b and
// the empty text are refused.
Result<std::string> validate_list_slug(std::string_view slug) {
  bool ok = !slug.empty();
  for (char c : slug) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
  }
  if (ok) return std::string(slug);
  return fail(CoreError::message(base::texts::CoreText::Api_invalid_identifier));
}

}  // namespace kelv::core::api
