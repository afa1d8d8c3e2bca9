// What the reader remembers of one message's remote content (images and
// tracking pixels on outside servers): what the page refers to, what the
// user asked for, what was done, and the page rebuilt with what was loaded.
// Kept with the reader's entry and gone when the entries are built afresh.
#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelv::app::common {

// The banner's situations (the banner's tone and texts follow them).
enum RemoteStatus : int {
  kRemoteNone = 0,        // nothing to report (no remote content, or loading)
  kRemoteHidden = 1,      // held back; the user may load it
  kRemoteTurnedOff = 2,   // refused by the "never" mode
  kRemoteNeverLoaded = 3, // a decrypted message: never loaded
  kRemoteFailed = 4,      // the fetch failed (failure_reason says why)
  kRemoteProxyFailed = 5, // the proxy could not load them (quota or down)
  kRemoteDirect = 6,      // loaded straight from the sender's servers
  kRemoteProxied = 7,     // loaded through the image proxy
};

struct RemoteState {
  int status = kRemoteNone;
  // The page as the message gives it, the remote addresses it refers to
  // (tracking pixels left out) and the pixels found.
  std::string page_html;
  std::vector<std::string> urls;
  int tracker_count = 0;
  std::string tracker_services;
  // The sender's domain, lower case; `authenticated` when the account's
  // own server vouched for it (DMARC pass, aligned with the From domain).
  std::string sender_domain;
  bool authenticated = false;
  bool account_google_oauth = false;
  std::string failure_reason;
  bool proxy_quota_reached = false;
  // Images of the last fetch that the fetch itself found to be trackers:
  // only these told the sender anything (the pixels found in the page are
  // never fetched).
  int trackers_reached = 0;
  bool details_open = false;
  // The user's choices for this message.
  bool remote_load_requested = false;
  bool remote_direct_requested = false;
  // The page with the loaded content in place of the remote addresses.
  std::optional<std::string> loaded_html;
  // Answers of tasks started before the last change are dropped.
  std::uint64_t token = 0;
};

// The banner's record (the fields of RemoteContentState). The domain is
// offered for "always" only when it is authenticated: a trust given to a
// forged sender would hand it the user's address and opening.
inline QVariantMap remote_content_map(const RemoteState& s) {
  QVariantMap m;
  m.insert(QStringLiteral("status"), s.status);
  m.insert(QStringLiteral("sender_domain"), s.authenticated ? QString::fromStdString(s.sender_domain) : QString());
  m.insert(QStringLiteral("failure_reason"), QString::fromStdString(s.failure_reason));
  m.insert(QStringLiteral("tracker_services"), QString::fromStdString(s.tracker_services));
  // The banner's texts read the tracker count as the pixels kept back, except for
  // a direct load, where they say whether the sender was told of the
  // opening: only a tracker that was fetched told it.
  const bool told_count = s.status == kRemoteDirect && !s.account_google_oauth;
  m.insert(QStringLiteral("tracker_count"), told_count ? s.trackers_reached : s.tracker_count);
  m.insert(QStringLiteral("gmail_via_google"), s.account_google_oauth);
  m.insert(QStringLiteral("details_open"), s.details_open);
  m.insert(QStringLiteral("proxy_quota_reached"), s.proxy_quota_reached);
  return m;
}

}  // namespace kelv::app::common
