// Links in a message to files kept on cloud-storage and file-transfer
// services, gathered so that the reader lists them under the message as
// "online attachments". Pure text work: nothing is fetched, at most ten links
// a message, every piece of input bounded before it is parsed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelv::app::attachments {

inline constexpr std::size_t kMaxCloudLinks = 10;

struct CloudLink {
  std::string url;
  std::optional<std::string> label;
  std::string provider;
  bool operator==(const CloudLink&) const = default;
};

struct CloudLinkRow {
  std::string host;
  std::string label;
  std::string provider;
  std::string url;
  bool operator==(const CloudLinkRow&) const = default;
};

// Anchors first, then the plain-text body, then addresses standing in the
// visible text of the HTML; each address once.
std::vector<CloudLink> find_cloud_links(const std::optional<std::string>& html, const std::optional<std::string>& text);
std::vector<CloudLinkRow> cloud_link_rows(const std::vector<CloudLink>& links);

// The pieces, exposed for their tests.
std::vector<std::pair<std::string, std::string>> extract_anchors(std::string_view html);
std::string strip_tags(std::string_view html);
std::string decode_html_entities(std::string_view text);
// The service of a parsed address (host lower-cased), or none.
std::optional<std::string> cloud_link_provider(std::string_view host, std::string_view path,
                                               const std::optional<std::string>& query);

}  // namespace kelv::app::attachments
