// Remote content of a message as the reader handles it: which images are
// tracking pixels and which mailing service stands behind them, which remote
// addresses the page refers to, which of them must never be fetched, and the
// page rebuilt with what was loaded. All of it reads the raw HTML text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::mailview::page {

struct TrackerService {
  std::string_view name;
  std::vector<std::string_view> hosts;
  std::optional<std::string_view> open_path;
};

// The built-in table of mailing services, in matching order.
const std::vector<TrackerService>& tracker_service_table();

struct TrackingPixel {
  std::vector<std::string> urls;  // the trimmed src, then every srcset candidate
  const TrackerService* service = nullptr;
};

// A URL reduced to what the remote-content rules read.
struct RemoteUrl {
  std::string serialized;
  std::string host;  // lower case; empty when the URL has none
  std::string path;
};

std::vector<TrackingPixel> scan_remote_content(std::string_view html);
std::vector<std::string> tracker_services(std::string_view html);
std::string decode_html_entities(std::string_view text);
std::optional<RemoteUrl> parse_remote_url(std::string_view text);
std::optional<std::string> css_declaration_value(std::string_view style, std::string_view property);
std::optional<double> parse_css_pixels(const std::optional<std::string>& text);

std::vector<std::string> collect_remote_urls(std::string_view html);
std::vector<std::string> remote_urls_without_trackers(const std::vector<std::string>& urls, std::string_view html);
bool is_tracker_url(const RemoteUrl& url);
// Whether the path matches the pattern of a table row (RE2 syntax).
bool path_matches(std::string_view pattern, std::string_view path);
// Replacements applied longest first (one holding a quote or an angle
// bracket is skipped), then the page neutralised; the result always starts
// with the page policy element, once.
std::string embed_loaded_remote_content(std::string_view html,
                                        const std::vector<std::pair<std::string, std::string>>& replacements);

}  // namespace kelv::mailview::page
