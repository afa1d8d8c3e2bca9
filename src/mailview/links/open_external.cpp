#include "mailview/links/open_external.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "net/url.h"
#include "shim/log.h"

extern char** environ;

namespace kelv::mailview::links {
namespace {

bool has_control_or_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c <= 0x20 || c == 0x7f) return true;
    // C1 controls, no-break space and the Unicode spaces in UTF-8.
    if (c == 0xc2 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if ((d >= 0x80 && d <= 0x9f) || d == 0xa0 || d == 0x85) return true;
    }
    if (c == 0xe2 && i + 2 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      const auto e = static_cast<unsigned char>(s[i + 2]);
      if (d == 0x80 && ((e >= 0x80 && e <= 0x8f) || e == 0xa8 || e == 0xa9 || e == 0xaf)) return true;
      if (d == 0x81 && e == 0x9f) return true;
    }
    if (c == 0xe3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) == 0x80) {
      return true;
    }
  }
  return false;
}

// What a log line may tell of a link from mail: its scheme and host. The
// path and query carry the recipient's address and tokens.
std::string loggable(std::string_view url) {
  auto parsed = net::parse_url(url);
  if (!parsed) return "?";
  return parsed->has_host() ? parsed->scheme + "://" + parsed->host : parsed->scheme + ":";
}

}  // namespace

std::optional<std::string> external_link_target(std::string_view url) {
  const bool scheme_ok = url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:");
  if (!scheme_ok || has_control_or_space(url)) return std::nullopt;
  auto parsed = net::parse_url(url);
  if (!parsed) return std::nullopt;
  if (parsed->scheme != "http" && parsed->scheme != "https" && parsed->scheme != "mailto") return std::nullopt;
  if (parsed->scheme != "mailto" && !parsed->has_host()) return std::nullopt;
  if (parsed->scheme == "mailto" && parsed->path.empty()) return std::nullopt;
  // A serialised URL starting with "-" would read as an option.
  if (parsed->href.empty() || parsed->href.front() == '-') return std::nullopt;
  return parsed->href;
}

void open_link_externally(std::string_view url) {
  auto logger = log::get("kelvaran_mailview");
  auto target = external_link_target(url);
  if (!target) {
    const bool scheme_ok = url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:");
    if (scheme_ok) {
      logger->warn("lien non ouvert (adresse invalide) : {}", loggable(url));
    } else {
      logger->warn("lien non ouvert (schéma refusé) : {}", loggable(url));
    }
    return;
  }
  logger->info("ouverture externe : {}", loggable(*target));
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), target->data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  // Reaped in the background so no zombie is left; never waited for here.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace kelv::mailview::links
