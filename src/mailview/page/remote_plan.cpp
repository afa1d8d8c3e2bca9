#include "mailview/page/remote_plan.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "mailview/dom/document.h"
#include "mailview/page/computed_style.h"
#include "mailview/page/css.h"
#include "mailview/page/sanitize.h"

namespace kelv::mailview::page {
namespace {

using dom::Document;
using dom::NodeId;

// A box this small shows nothing a reader could see.
constexpr double kPixelSide = 2;

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\n\r\f");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\n\r\f");
  return std::string(s.substr(b, e - b + 1));
}

// The url() addresses of a property value, image sets left out.
std::vector<std::string> css_urls(std::string_view value) {
  bool unused = false;
  const std::string v = sanitize_css(value, false, unused);  // escapes decoded, image sets emptied
  std::vector<std::string> out;
  std::string lower = v;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (std::size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 4)) {
    std::size_t j = at + 4;
    while (j < v.size() && (v[j] == ' ' || v[j] == '\t' || v[j] == '\n')) ++j;
    std::string url;
    if (j < v.size() && (v[j] == '"' || v[j] == '\'')) {
      const auto close = v.find(v[j], j + 1);
      url = v.substr(j + 1, close == std::string::npos ? std::string::npos : close - j - 1);
    } else {
      const auto close = v.find(')', j);
      url = v.substr(j, close == std::string::npos ? std::string::npos : close - j);
    }
    out.push_back(trimmed(url));
  }
  return out;
}

// The text form the serialised page gives an attribute value.
std::string as_page_writes_it(std::string_view url) {
  std::string out;
  for (char c : url) {
    if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

const TrackerService* service_of(const RemoteUrl& url) {
  if (url.host.empty()) return nullptr;
  for (const auto& row : tracker_service_table()) {
    for (auto h : row.hosts) {
      if (url.host == h || (url.host.size() > h.size() && url.host.ends_with(h) &&
                            url.host[url.host.size() - h.size() - 1] == '.'))
        return &row;
    }
  }
  return nullptr;
}

class Planner {
 public:
  explicit Planner(const Document& doc) : doc_(doc), styles_(doc) {}

  RemotePlan run() {
    for (NodeId id : doc_.descendants_preorder(doc_.root())) {
      if (!doc_.is_element(id) || doc_.node(id).ns != dom::Namespace::Html) continue;
      if (doc_.is(id, "img")) image(id);
      background(id);
    }
    return std::move(plan_);
  }

 private:
  bool tiny(NodeId id) const {
    const auto w = styles_.pixels(id, "width");
    const auto h = styles_.pixels(id, "height");
    if (w && h) return *w <= kPixelSide && *h <= kPixelSide;
    return (w && *w <= kPixelSide && !styles_.declared(id, "height") && !doc_.has_attr(id, "height")) ||
           (h && *h <= kPixelSide && !styles_.declared(id, "width") && !doc_.has_attr(id, "width"));
  }

  // Whether the message gives the image a size of its own (an attribute or
  // a declaration of its width or height).
  bool sized(NodeId id) const {
    return doc_.has_attr(id, "width") || doc_.has_attr(id, "height") || styles_.declared(id, "width") ||
           styles_.declared(id, "height");
  }

  // Mailing services serve their open pixels from the sender's own domains
  // too (a "branded" tracking host): an image without a size whose path is
  // one of the services' open paths is a pixel on any host.
  static bool on_open_path(const RemoteUrl& url) {
    const auto& table = tracker_service_table();
    return std::any_of(table.begin(), table.end(), [&](const TrackerService& row) {
      return row.open_path && path_matches(*row.open_path, url.path);
    });
  }

  void image(NodeId id) {
    const std::string src = without_userinfo(trimmed(doc_.attr(id, "src").value_or("")));
    std::vector<std::string> candidates;
    for (auto& c : srcset_candidates(doc_.attr(id, "srcset").value_or(""))) candidates.push_back(without_userinfo(c));
    // The one address a renderer asks for: the source, else the first
    // candidate of the set.
    std::string chosen = src;
    if (chosen.empty() && !candidates.empty()) chosen = candidates.front();
    auto url = parse_remote_url(chosen);
    if (!url) {
      for (const auto& c : candidates)
        if ((url = parse_remote_url(c))) break;
      if (!url) return;
      chosen = candidates.front();
    }
    const TrackerService* service = service_of(*url);
    const bool pixel = (service && service->open_path && path_matches(*service->open_path, url->path)) ||
                       (!sized(id) && on_open_path(*url)) || tiny(id) || styles_.hidden(id);
    if (pixel) {
      TrackingPixel t;
      t.urls.push_back(src);
      t.urls.insert(t.urls.end(), candidates.begin(), candidates.end());
      t.service = service;
      add_pixel(std::move(t));
      return;
    }
    want(chosen, *url);
  }

  void background(NodeId id) {
    std::vector<std::string> urls;
    // The legacy attribute, on the elements that take it.
    if (doc_.is(id, "body") || doc_.is(id, "table") || doc_.is(id, "td") || doc_.is(id, "th") ||
        doc_.is(id, "tr")) {
      if (auto a = doc_.attr(id, "background")) urls.push_back(without_userinfo(trimmed(*a)));
    }
    for (const char* property : {"background", "background-image", "list-style", "list-style-image"}) {
      if (auto v = declared_raw(id, property)) {
        for (auto& u : css_urls(*v)) urls.push_back(without_userinfo(u));
      }
    }
    if (urls.empty()) return;
    const bool hidden = styles_.hidden(id);
    for (const auto& u : urls) {
      auto url = parse_remote_url(u);
      if (!url) continue;
      if (hidden || tiny(id)) {
        TrackingPixel t;
        t.urls.push_back(u);
        t.service = service_of(*url);
        add_pixel(std::move(t));
        continue;
      }
      want(u, *url);
    }
  }

  // The declared value with its original case (addresses are case-sensitive).
  std::optional<std::string> declared_raw(NodeId id, std::string_view property) const {
    return styles_.declared_as_written(id, property);
  }

  void add_pixel(TrackingPixel t) {
    if (t.service) {
      const std::string name(t.service->name);
      if (std::find(plan_.services.begin(), plan_.services.end(), name) == plan_.services.end())
        plan_.services.push_back(name);
    }
    plan_.pixels.push_back(std::move(t));
  }

  void want(const std::string& written, const RemoteUrl& url) {
    if (is_tracker_url(url)) return;
    std::string page_form = as_page_writes_it(written);
    // A page of thousands of images: each address is looked up once, not
    // against every one before it.
    if (wanted_.insert(page_form).second) plan_.urls.push_back(std::move(page_form));
  }

  const Document& doc_;
  ComputedStyles styles_;
  RemotePlan plan_;
  std::unordered_set<std::string> wanted_;
};

// The scan of the message text (its sizes, inline styles and service open
// paths) may call an image a tracking pixel that the computed styles would
// show (a 1 x 1 image that a style sheet enlarges): such an image is not
// fetched either, and counts with the pixels.
void veto_scanned_pixels(std::string_view html, RemotePlan& plan) {
  auto pixels = scan_remote_content(html);
  if (pixels.empty()) return;
  // Where each wanted address stands, so that a page of many pixels and
  // many images is read once; the vetoed ones go in one pass at the end.
  std::unordered_map<std::string_view, std::size_t> at;
  at.reserve(plan.urls.size());
  for (std::size_t i = 0; i < plan.urls.size(); ++i) at.emplace(plan.urls[i], i);
  std::vector<bool> vetoed(plan.urls.size(), false);
  for (auto& px : pixels) {
    bool wanted = false;
    for (const auto& u : px.urls) {
      const std::string page_form = as_page_writes_it(without_userinfo(u));
      const auto it = at.find(page_form);
      if (it == at.end() || vetoed[it->second]) continue;
      vetoed[it->second] = true;
      wanted = true;
    }
    if (!wanted) continue;
    if (px.service) {
      const std::string name(px.service->name);
      if (std::find(plan.services.begin(), plan.services.end(), name) == plan.services.end())
        plan.services.push_back(name);
    }
    plan.pixels.push_back(std::move(px));
  }
  at.clear();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < plan.urls.size(); ++i) {
    if (vetoed[i]) continue;
    if (kept != i) plan.urls[kept] = std::move(plan.urls[i]);
    ++kept;
  }
  plan.urls.resize(kept);
}

}  // namespace

RemotePlan plan_remote_content(std::string_view html) {
  const Document doc = Document::parse(html);
  RemotePlan plan = Planner(doc).run();
  veto_scanned_pixels(html, plan);
  return plan;
}

}  // namespace kelv::mailview::page
