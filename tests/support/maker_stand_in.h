// The maker's online services on 127.0.0.1 for tests: health, usage, link
// resolution, the image proxy with its token codes, token issuing with RSA
// blind signatures (the RFC 9474 test key), the link-rules document with an
// ETag, an origin server for the images themselves, and the lists service's
// side of newsletters (lists, their subscribers, the sending-domain check).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/http_stand_in.h"

namespace kelv::test {

class MakerStandIn {
 public:
  MakerStandIn();

  HttpStandIn api;
  HttpStandIn origin;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(api.port()); }
  // An image on the origin server; `tracker` makes the proxy flag it.
  std::string add_image(const std::string& path, const std::string& mime, const std::string& bytes,
                        bool tracker = false);

  void set_api_key(std::string key);
  // The server autoconfiguration answer for one domain (as it appears in
  // the path, encoded); other domains get 404.
  void set_autoconfig(const std::string& encoded_domain, StandInReply answer);
  void set_token_week(std::int64_t week);
  void set_batch_max(std::uint64_t n);
  void set_rules(std::string body, std::string etag);
  // Every further proxy request with a token answers this refusal (status,
  // error code); an empty code restores normal service.
  void refuse_tokens(int status, std::string code);
  void refuse_images(int status, std::string code);

  // The token texts the proxy accepted, and those it refused.
  std::vector<std::string> tokens_seen() const;
  std::size_t blinded_requested() const;
  std::size_t proxy_requests() const { return api.hits("/v1/img"); }
  // True when the token text carries a valid signature of the test key for
  // its week.
  static bool token_verifies(const std::string& token_text);

  // ---- Newsletters ----
  // A list of the lists service: its object (GET /v1/lists/<id>, and one
  // element of GET /v1/lists, in the order set) and its active subscribers
  // (GET /v1/lists/<id>/subscribers, paged by "limit" and "offset"). Every
  // lists request must carry the session token as a bearer.
  void set_newsletter_list(const nlohmann::json& list, std::vector<nlohmann::json> subscribers);
  // The answer of GET /v1/lists/domain-check (any status and body).
  void set_domain_check(StandInReply answer);
  void set_lists_token(std::string token);
  // The "domain" of each domain check asked, in order.
  std::vector<std::string> domains_checked() const;

 private:
  void serve_newsletters();
  struct NewsletterList {
    nlohmann::json list;
    std::vector<nlohmann::json> subscribers;
  };
  std::map<std::string, NewsletterList> newsletter_lists_;
  std::vector<std::string> newsletter_order_;
  StandInReply domain_check_ = reply(200, {}, R"({"domain":"example.org","ok":true,"checks":[]})");
  std::string lists_token_ = "tok";
  std::vector<std::string> domains_checked_;

  struct Image {
    std::string mime, bytes;
    bool tracker = false;
  };
  mutable std::mutex mutex_;
  std::string api_key_ = "test-api-key";
  std::int64_t week_ = 0;
  std::uint64_t batch_max_ = 50;
  std::string rules_body_, rules_etag_;
  int token_refusal_status_ = 0;
  std::string token_refusal_code_;
  int image_refusal_status_ = 0;
  std::string image_refusal_code_;
  std::map<std::string, Image> images_;  // by full origin URL
  std::vector<std::string> tokens_seen_;
  std::size_t blinded_requested_ = 0;
};

}  // namespace kelv::test
