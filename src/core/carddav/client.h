// One exchange with a contacts server (WebDAV over HTTP): a method with its
// XML body and Depth header, Basic credentials, each request bounded by
// the process clock, and redirects followed here under three rules: at
// most five of them, never from https to plain http nor to a scheme the
// server address itself could not have, and the credentials only ever go
// to the origin the exchange started at.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "net/http_engine.h"

namespace kelv::core::carddav {

inline constexpr std::chrono::seconds kRequestTimeout{30};
inline constexpr unsigned kMaxRedirects = 5;
// Some 200,000 cards; far below what would hurt.
inline constexpr std::uint64_t kMaxAnswerBytes = 64ull * 1024 * 1024;

inline constexpr std::string_view kPropfindPrincipal =
    R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:"><d:prop><d:current-user-principal/><d:resourcetype/></d:prop></d:propfind>)";
inline constexpr std::string_view kPropfindHomeSet =
    R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:prop><c:addressbook-home-set/></d:prop></d:propfind>)";
inline constexpr std::string_view kPropfindBooks =
    R"(<?xml version="1.0" encoding="utf-8"?><d:propfind xmlns:d="DAV:"><d:prop><d:resourcetype/><d:displayname/></d:prop></d:propfind>)";
inline constexpr std::string_view kReportAddressData =
    R"(<?xml version="1.0" encoding="utf-8"?><c:addressbook-query xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><d:prop><c:address-data/></d:prop></c:addressbook-query>)";

struct CardDavClientOptions {
  // Trust anchors instead of the system store (tests).
  std::optional<std::string> ca_file;
  std::chrono::milliseconds timeout = kRequestTimeout;
  std::uint64_t max_answer_bytes = kMaxAnswerBytes;
  // Empty: the process-wide engine.
  std::shared_ptr<::kelv::net::HttpEngine> engine;
  // The server address the credentials were given for: they go only to its
  // origin, whatever URL a request starts at (a book URL named by the
  // server may point elsewhere). Empty: the origin each exchange starts at.
  std::optional<std::string> credential_url;
  // The SHA-256 fingerprint of the server certificate the user accepted
  // although it does not verify: that certificate only is accepted.
  std::optional<std::string> pinned_sha256;
};

// One per discovery or synchronisation of one source. The password is
// wiped when the client goes.
class CardDavClient {
 public:
  CardDavClient(std::string username, std::string password, CardDavClientOptions options);
  ~CardDavClient();
  CardDavClient(const CardDavClient&) = delete;
  CardDavClient& operator=(const CardDavClient&) = delete;
  CardDavClient(CardDavClient&&) = default;
  CardDavClient& operator=(CardDavClient&&) = default;

  const std::string& username() const { return username_; }
  // "Basic " and the base64 of user:password.
  std::string authorization() const;
  const CardDavClientOptions& options() const { return options_; }

 private:
  std::string username_;
  std::string password_;
  CardDavClientOptions options_;
};

Result<CardDavClient> carddav_client_new(std::string username, std::string password,
                                         CardDavClientOptions options = {});

struct DavAnswer {
  // The URL that answered, after redirects: hrefs resolve against it.
  std::string final_url;
  // UTF-8, invalid sequences replaced.
  std::string body;
};

boost::asio::awaitable<Result<DavAnswer>> carddav_request(const CardDavClient& client, std::string method,
                                                          std::string url, std::string depth, std::string body);

}  // namespace kelv::core::carddav
