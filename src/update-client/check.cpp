/*
 * Asks the configured endpoints, one after another, whether a newer version exists, and turns the
 * first usable answer into an offer. The URLs are built per channel and endpoint, and each request
 * gets its own headers, with the stored token added only for our own origins. The offer is
 * compared with the running version, then with what is already on disk or installed, to settle the
 * download size. The result is returned and also kept in the client as the pending update.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/records/codec.h"
#include "update-client/client.h"
#include "updater/dpkg.h"
#include "updater/versions.h"

namespace kelv::update_client {

namespace fs = std::filesystem;
using updater::trim_unicode_space;

namespace {

bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

// The stored token, made owner-only when it was not: it is a credential.
std::optional<std::string> read_token(const UpdaterDefaults& c) {
  const fs::path file = updater::state_dir(c) / "jeton";
  // O_NOFOLLOW makes the open fail when the file is a symbolic link, which then counts as no
  // token.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Changed through the descriptor, so the new mode lands on the file just opened, and only when
  // this user owns it. Mode 0644 gives 0644 & 077 = 044 and becomes 0600; 0600 gives 0 and is left
  // alone.
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  ::close(fd);
  auto text = updater::read_small_file(file, 64 * 1024);
  if (!text) return std::nullopt;
  const std::string_view token = trim_unicode_space(*text);
  if (token.empty()) return std::nullopt;
  // The token goes into a header line, where a line break would end the header early. One control
  // character other than a tab rejects the whole token; bytes from 0x80 up pass.
  for (char ch : token) {
    const auto u = static_cast<unsigned char>(ch);
    if ((u < 0x20 && u != '\t') || u == 0x7f) return std::nullopt;
  }
  return std::string(token);
}

std::string quoted_json_text(std::string_view v) { return updater::quoted_for_error(v); }

}  // namespace

// The Accept header is present even when the URL cannot be parsed. The token is added only if the
// URL is https or loopback and shares its origin with a configured base: the path may differ, but
// another host or port gets no token.
net::HeaderList update_request_headers(const UpdaterDefaults& c, std::string_view url) {
  net::HeaderList h{{"Accept", "application/json"}};
  auto target = net::parse_url(url);
  if (!target) return h;
  const bool secure = target->scheme == "https" || is_loopback_host(target->host);
  const bool own = std::any_of(c.base_urls.begin(), c.base_urls.end(), [&](const std::string& e) {
    auto u = net::parse_url(e);
    return u && u->origin() == target->origin();
  });
  if (secure && own) {
    if (auto token = read_token(c)) h.emplace_back("Authorization", "Bearer " + *token);
  }
  return h;
}

// Lists every endpoint for the update channel before any for the extra one. With channels A, B and
// endpoints 1, 2 the order is A1, A2, B1, B2; when both channels are the same, it is just A1, A2.
std::expected<std::vector<std::string>, UpdaterError> update_urls(const UpdaterDefaults& c, const InstallKind& kind) {
  std::vector<std::string> channels{updater::update_channel(c)};
  if (c.extra_channel != channels.front()) channels.push_back(c.extra_channel);
  std::string version;
  for (char ch : c.version) {
    // A bare plus can be read as a space by a server, so 1.2.0+5 is sent as 1.2.0%2B5.
    if (ch == '+') {
      version += "%2B";
    } else {
      version += ch;
    }
  }
  std::vector<std::string> out;
  for (const auto& channel : channels) {
    for (std::string_view endpoint : c.base_urls) {
      while (endpoint.ends_with('/')) endpoint.remove_suffix(1);
      std::string text = std::string(endpoint) + "/" + c.app_name + "/" + channel + "/update/linux/x86_64/" +
                         std::string(updater::install_kind_word(kind)) + "/" + version;
      auto url = net::parse_url(text);
      // One endpoint that does not parse fails the whole list, not just its own entry.
      if (!url) return std::unexpected(UpdaterError::invalid_endpoint(text));
      out.push_back(url->href);
    }
  }
  return out;
}

// An empty optional means there is nothing newer. The client is held by reference across the
// awaits, so it must outlive the coroutine and its configuration must stay unchanged meanwhile.
asio::awaitable<std::expected<std::optional<UpdateInfo>, UpdaterError>> check_for_update(UpdateClient& client) {
  using Result = std::expected<std::optional<UpdateInfo>, UpdaterError>;
  // Cleared before anything can fail, so a check that fails or finds nothing leaves no earlier
  // offer behind.
  client.pending.reset();
  client.verified.reset();
  const UpdaterDefaults& c = client.config;
  const InstallKind kind = updater::installation_kind(c);

  net::HttpClientConfig hc;
  hc.user_agent = "kelvaran-updater/" + c.version;
  hc.timeout = std::chrono::seconds(30);
  hc.ca_file = c.ca_file;
  hc.max_body = 4u << 20;
  const net::HttpClient http(hc, client.engine ? client.engine : net::HttpEngine::shared());

  auto bucket = updater::update_bucket(c);
  if (!bucket) co_return Result(std::unexpected(bucket.error()));
  auto urls = update_urls(c, kind);
  if (!urls) co_return Result(std::unexpected(urls.error()));
  if (urls->empty()) co_return Result(std::unexpected(UpdaterError::invalid_endpoint("aucun endpoint")));

  std::optional<UpdaterError> last;
  std::optional<core::records::UpdateResponse> answer;
  // A 204 or a 2xx settles the check; any other result is noted in `last` and the next URL is
  // tried. Only the latest failure is reported.
  for (const auto& url : *urls) {
    net::HttpRequest req;
    req.url = url;
    req.headers = update_request_headers(c, url);
    req.headers.emplace_back("x-nolv-bucket", std::to_string(*bucket));
    auto resp = co_await http.send(std::move(req));
    if (!resp) {
      // The failure came after the answer's head: its status decides, as
      // for a whole answer. A 2xx whose body breaks off (cut, too large,
      // too slow) ends the check; another status is a server refusal whose
      // unreadable body counts as empty. A redirect's head is no answer.
      const long status = resp.error().status;
      if (status == 204) co_return Result(std::optional<UpdateInfo>{});
      if (status >= 200 && status < 300) {
        co_return Result(std::unexpected(UpdaterError::network(resp.error().text())));
      }
      // A 503 whose body was cut is kept as a server status with empty text. A 302, or a value
      // below 100 such as 0, falls through to the network error.
      if (status >= 100 && !(status >= 300 && status < 400)) {
        last = UpdaterError::server_status(static_cast<std::uint16_t>(status), "");
        continue;
      }
      last = UpdaterError::network(resp.error().text());
      continue;
    }
    if (resp->status == 204) co_return Result(std::optional<UpdateInfo>{});
    if (resp->status >= 200 && resp->status < 300) {
      auto parsed = core::records::read_json<core::records::UpdateResponse>(resp->body);
      // A 2xx that cannot be read ends the check; the remaining URLs are not tried.
      if (!parsed) co_return Result(std::unexpected(UpdaterError::unreadable(parsed.error().text())));
      answer = std::move(*parsed);
      break;
    }
    // The first 200 characters of the body, whole characters only.
    const std::string body = updater::lossy_utf8(resp->body);
    std::size_t cut = 0;
    for (int chars = 0; cut < body.size() && chars < 200; ++chars) {
      // The lead byte gives the character's length: 0xC3 is below 0xe0, so 2 bytes; 0xE2 is below
      // 0xf0, so 3. This relies on lossy_utf8 having produced valid UTF-8.
      const auto u = static_cast<unsigned char>(body[cut]);
      cut += u < 0x80 ? 1 : u < 0xe0 ? 2 : u < 0xf0 ? 3 : 4;
    }
    last = UpdaterError::server_status(static_cast<std::uint16_t>(resp->status), body.substr(0, cut));
  }
  if (!answer) {
    // Each endpoint tried left its failure.
    if (last) co_return Result(std::unexpected(*last));
    co_return Result(std::unexpected(UpdaterError::invalid_endpoint("aucun endpoint")));
  }

  auto offered = updater::parse_version(answer->version);
  if (!offered) {
    co_return Result(std::unexpected(
        UpdaterError::unreadable("version " + quoted_json_text(answer->version) + " : " + offered.error())));
  }
  auto current = updater::parse_version(c.version);
  if (!current) {
    co_return Result(std::unexpected(
        UpdaterError::unreadable("version courante " + quoted_json_text(c.version) + " : " + current.error())));
  }
  // An equal or older offer is reported as no update, and nothing becomes pending.
  if (updater::compare_versions(*offered, *current) <= 0) co_return Result(std::optional<UpdateInfo>{});

  const auto& ext = answer->nolv;
  // True only when the answer offers a delta and the file it applies to is found locally by its
  // digest.
  bool base_available = false;
  if (ext.delta) {
    base_available = updater::find_delta_base(updater::state_dir(c) / "base", ext.delta->base_sha256).has_value();
  }
  // The package manager already has the version when the installed
  // package's version sorts at or after the offer's Debian form.
  bool apt_has = false;
  if (const auto exe = updater::current_executable()) {
    if (auto deb = updater::installed_deb(*exe)) {
      apt_has = updater::version_at_least(deb->version, updater::debian_form_of(*offered));
    }
  }
  UpdateInfo info;
  // The order matters: a version already installed by the package manager needs no download, then
  // a usable delta wins over the full archive. With neither, the size keeps its default.
  if (apt_has) {
    info.size = 0;
  } else if (base_available) {
    info.size = ext.delta->size;
  } else if (ext.full_zst) {
    info.size = ext.full_zst->size;
  }
  info.version = answer->version;
  info.current_version = c.version;
  info.notes = answer->notes;
  info.min_version = ext.min_version;
  info.mandatory = ext.mandatory;
  // A delta is not offered when the package is already there, even if its base was found.
  info.delta_usable = base_available && !apt_has;
  info.apt_installed = kind.kind == InstallKind::Kind::Deb && apt_has;

  // `info` is copied because it is also returned below; the URL and signature are moved out of the
  // answer, which is not read again.
  PendingUpdate p{info, kind, std::move(answer->url), std::move(answer->signature), ext};
  client.pending = std::move(p);
  co_return Result(std::optional<UpdateInfo>(info));
}

}  // namespace kelv::update_client
