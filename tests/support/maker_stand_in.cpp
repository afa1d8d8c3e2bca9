/*
 * Answers the maker's HTTP API from state that a test can change between requests: the constructor
 * registers the routes, and their handlers read the fields the setters write. Tokens take a round
 * trip through it: the client fetches the public key, has blinded values signed at /v1/tokens,
 * unblinds the results and presents a token to /v1/img, where token_verifies checks it against the
 * same key. The image proxy looks up what add_image stored, while the lists routes check a bearer
 * token of their own. The mutex_ that handlers and setters share is not recursive, so a helper
 * that locks it must have released it before its caller takes the lock.
 */
#include "support/maker_stand_in.h"

#include <nlohmann/json.hpp>

#include "core/crypto/blind_rsa.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "support/blind_rsa_signer.h"

namespace kelv::test {

namespace br = kelv::core::crypto::blind_rsa;
using br::Bytes;

namespace {

// Modulus, public exponent and private exponent as raw bytes, with the encoded public key that
// /v1/tokens/key publishes.
struct TestKey {
  Bytes n, e, d;
  Bytes spki;
};

// The RSA key of RFC 9474 Appendix A, with its public half as the service
// publishes it: a SubjectPublicKeyInfo under RSASSA-PSS with SHA-384.
const TestKey& test_key() {
  // A function-local static, so the vector is loaded once, on first use, even if several threads
  // ask together.
  static const TestKey key = [] {
    auto v = blind_rsa::load_rfc9474_vector();
    return TestKey{v["n"], v["e"], v["d"], blind_rsa::pss_spki(v["n"], v["e"])};
  }();
  return key;
}

// The result is still blinded: the client has to unblind it before token_verifies can accept it as
// a signature.
Bytes sign_blinded(const Bytes& blinded) { return blind_rsa::server_sign(blinded, test_key().d, test_key().n); }

std::string json_error(const std::string& code) { return nlohmann::json{{"error", code}}.dump(); }

// Returns the decoded value of the first query parameter with this name. A missing parameter and
// an empty one both give an empty string, so callers can't tell them apart.
std::string form_value(const std::string& target, const std::string& name) {
  const auto q = target.find('?');
  if (q == std::string::npos) return {};
  std::string_view rest = std::string_view(target).substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    // Comparing with the "=" included keeps "u" from matching a longer name such as "url".
    if (piece.starts_with(name + "=")) {
      std::string v;
      const std::string_view raw = piece.substr(name.size() + 1);
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // Decodes as form data: "a%20b+c" becomes "a b c". A "%" with fewer than two characters
        // after it is copied as it stands.
        if (raw[i] == '+') v += ' ';
        else if (raw[i] == '%' && i + 2 < raw.size()) {
          v += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
          i += 2;
        } else {
          v += raw[i];
        }
      }
      return v;
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return {};
}

}  // namespace

// A token is base64url text over 8 bytes of week, 32 bytes of nonce and then the signature, so 40
// bytes or fewer leave no signature to check. The week comes from the token itself and is not
// compared with week_. This takes no lock, which lets the /v1/img handler call it while holding
// mutex_.
bool MakerStandIn::token_verifies(const std::string& token_text) {
  auto raw = base::text::base64url_decode(token_text);
  if (!raw || raw->size() <= 40) return false;
  std::uint64_t week = 0;
  // Big-endian: final bytes 01 02 after six zeros give (1 << 8) | 2 = 258.
  for (int i = 0; i < 8; ++i) week = (week << 8) | (*raw)[static_cast<std::size_t>(i)];
  std::array<std::uint8_t, 32> nonce{};
  std::copy(raw->begin() + 8, raw->begin() + 40, nonce.begin());
  const Bytes sig(raw->begin() + 40, raw->end());
  auto pk = br::public_key_from_components(test_key().n, test_key().e);
  if (!pk) return false;
  // The signed message is rebuilt from the week and nonce just read, so altering either one makes
  // the check fail.
  return br::verify(*pk, br::token_message(week, nonce), sig).has_value();
}

void MakerStandIn::set_autoconfig(const std::string& encoded_domain, StandInReply answer) {
  api.route("/v1/autoconfig/" + encoded_domain, std::move(answer));
}

MakerStandIn::MakerStandIn() {
  api.route("/health", reply(200, {{"Content-Type", "application/json"}}, R"({"version":"1.4.2"})"));
  // The figures are fixed and don't follow the requests served.
  api.route("/v1/usage", [this](const StandInRequest& req) {
    if (req.header("Authorization") != "Bearer " + api_key_) return reply(401, {}, json_error("invalid_api_key"));
    return reply(200, {}, R"({"images":{"used":3,"limit":1000,"resetAt":1700000000},)"
                          R"("linkResolves":{"used":1,"limit":0,"resetAt":1700000000,"unlimited":true}})");
  });
  api.route("/v1/tokens/key", [this](const StandInRequest&) {
    std::lock_guard lock(mutex_);
    // batchMax is only announced here; the issuing route signs as many values as it is sent.
    nlohmann::json j{{"weekStart", week_}, {"publicKey", base::text::base64url_encode(test_key().spki)},
                     {"batchMax", batch_max_}};
    return reply(200, {}, j.dump());
  });
  api.route("/v1/tokens", [this](const StandInRequest& req) {
    if (req.header("Authorization") != "Bearer " + api_key_) return reply(401, {}, json_error("invalid_api_key"));
    // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
    // and so gets the 400.
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body["blinded"].is_array()) return reply(400, {}, json_error("bad_request"));
    nlohmann::json sigs = nlohmann::json::array();
    for (const auto& b : body["blinded"]) {
      auto raw = base::text::base64url_decode(b.get<std::string>());
      sigs.push_back(base::text::base64url_encode(sign_blinded(*raw)));
    }
    // Locked only now, so the RSA work above runs without holding up other handlers. The counter
    // adds blinded values, not requests: two batches of 50 count 100.
    std::lock_guard lock(mutex_);
    blinded_requested_ += sigs.size();
    return reply(200, {}, nlohmann::json{{"blindSignatures", sigs}}.dump());
  });
  api.route("/v1/links/rules", [this](const StandInRequest& req) {
    std::lock_guard lock(mutex_);
    // An empty stored ETag turns the 304 off, so the body is then sent each time.
    if (!rules_etag_.empty() && req.header("If-None-Match") == rules_etag_) return reply(304);
    return reply(200, {{"ETag", rules_etag_}}, rules_body_);
  });
  api.route("/v1/img", [this](const StandInRequest& req) {
    const std::string auth = req.header("Authorization");
    std::lock_guard lock(mutex_);
    if (auth.starts_with("PrivateToken token=")) {
      // 19 is the length of "PrivateToken token=".
      const std::string token = auth.substr(19);
      // Recorded before the checks, so tokens_seen also lists refused tokens and repeats.
      tokens_seen_.push_back(token);
      if (!token_verifies(token)) return reply(401, {}, json_error("invalid_token"));
      // Reached only by tokens that verify; a bad one gets invalid_token even while a refusal is
      // set.
      if (token_refusal_status_ != 0) return reply(token_refusal_status_, {}, json_error(token_refusal_code_));
    } else if (auth != "Bearer " + api_key_) {
      return reply(401, {}, json_error("invalid_api_key"));
    }
    // Applies to token and API key requests alike, once they are authorised.
    if (image_refusal_status_ != 0) return reply(image_refusal_status_, {}, json_error(image_refusal_code_));
    // The decoded "u" must equal the URL add_image returned, character for character.
    auto it = images_.find(form_value(req.target, "u"));
    if (it == images_.end()) return reply(404, {}, json_error("not_found"));
    StandInReply r = reply(200, {{"Content-Type", it->second.mime}}, it->second.bytes);
    if (it->second.tracker) r.headers.emplace_back("x-kelv-tracker", "1");
    return r;
  });
  serve_newsletters();
}

std::string MakerStandIn::add_image(const std::string& path, const std::string& mime, const std::string& bytes,
                                    bool tracker) {
  origin.route(path, reply(200, {{"Content-Type", mime}}, bytes));
  const std::string url = origin.url(path);
  std::lock_guard lock(mutex_);
  images_[url] = Image{mime, bytes, tracker};
  return url;
}

void MakerStandIn::set_api_key(std::string key) { api_key_ = std::move(key); }
void MakerStandIn::set_token_week(std::int64_t week) {
  std::lock_guard lock(mutex_);
  week_ = week;
}
void MakerStandIn::set_batch_max(std::uint64_t n) {
  std::lock_guard lock(mutex_);
  batch_max_ = n;
}
void MakerStandIn::set_rules(std::string body, std::string etag) {
  std::lock_guard lock(mutex_);
  rules_body_ = std::move(body);
  rules_etag_ = std::move(etag);
}
void MakerStandIn::refuse_tokens(int status, std::string code) {
  std::lock_guard lock(mutex_);
  // Status 0 means no refusal to the /v1/img handler, so an empty code switches it off whatever
  // status is passed.
  token_refusal_status_ = code.empty() ? 0 : status;
  token_refusal_code_ = std::move(code);
}
void MakerStandIn::refuse_images(int status, std::string code) {
  std::lock_guard lock(mutex_);
  image_refusal_status_ = code.empty() ? 0 : status;
  image_refusal_code_ = std::move(code);
}
std::vector<std::string> MakerStandIn::tokens_seen() const {
  std::lock_guard lock(mutex_);
  return tokens_seen_;
}
std::size_t MakerStandIn::blinded_requested() const {
  std::lock_guard lock(mutex_);
  return blinded_requested_;
}

}  // namespace kelv::test

// ---- Newsletters: the lists a newsletter goes to, their subscribers and
// the sending-domain check ----

namespace kelv::test {

void MakerStandIn::serve_newsletters() {
  // Releases mutex_ on return, so the handlers call it before taking their own lock; the other way
  // round would deadlock. They capture it by copy because this local is gone by the time requests
  // arrive.
  auto authorised = [this](const StandInRequest& req) {
    std::lock_guard lock(mutex_);
    return req.header("Authorization") == "Bearer " + lists_token_;
  };
  api.route("/v1/lists", [this, authorised](const StandInRequest& req) {
    if (!authorised(req)) return reply(401, {}, json_error("unauthorized"));
    std::lock_guard lock(mutex_);
    nlohmann::json lists = nlohmann::json::array();
    // at() relies on set_newsletter_list adding to the order and the map together.
    for (const auto& id : newsletter_order_) lists.push_back(newsletter_lists_.at(id).list);
    return reply(200, {}, nlohmann::json{{"lists", lists}}.dump());
  });
  api.route("/v1/lists/domain-check", [this, authorised](const StandInRequest& req) {
    if (!authorised(req)) return reply(401, {}, json_error("unauthorized"));
    std::lock_guard lock(mutex_);
    // Authorised checks are recorded whatever answer is set; one without a domain adds an empty
    // string.
    domains_checked_.push_back(form_value(req.target, "domain"));
    return domain_check_;
  });
  // /v1/lists/<id> and /v1/lists/<id>/subscribers?status=active&limit=&offset=
  api.route_prefix("/v1/lists/", [this, authorised](const StandInRequest& req) {
    if (!authorised(req)) return reply(401, {}, json_error("unauthorized"));
    std::string path = req.target.substr(0, req.target.find('?'));
    path.erase(0, std::string_view("/v1/lists/").size());
    // "abc/subscribers" splits into id "abc" and rest "/subscribers"; a bare "abc" leaves rest
    // empty and gets the list object itself.
    const auto slash = path.find('/');
    const std::string id = path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    std::lock_guard lock(mutex_);
    const auto it = newsletter_lists_.find(id);
    if (it == newsletter_lists_.end()) return reply(404, {}, json_error("not_found"));
    if (rest.empty()) return reply(200, {}, it->second.list.dump());
    if (rest != "/subscribers") return reply(404, {}, json_error("not_found"));
    const auto& all = it->second.subscribers;
    const auto number = [&](const char* name, std::size_t fallback) {
      const auto v = form_value(req.target, name);
      return v.empty() ? fallback : static_cast<std::size_t>(std::stoul(v));
    };
    // Clamping makes an offset past the end return an empty page. With 250 subscribers, offset 200
    // and limit 100 give items 200 to 249, and total stays 250. The status parameter is not read,
    // so the stored subscribers are served whatever their state.
    const std::size_t offset = std::min(number("offset", 0), all.size());
    const std::size_t limit = number("limit", 100);
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t i = offset; i < all.size() && i < offset + limit; ++i) items.push_back(all[i]);
    return reply(200, {}, nlohmann::json{{"items", items}, {"total", all.size()}}.dump());
  });
}

void MakerStandIn::set_newsletter_list(const nlohmann::json& list, std::vector<nlohmann::json> subscribers) {
  std::lock_guard lock(mutex_);
  const auto id = list.value("id", std::string());
  // Setting a known id again replaces its list and subscribers but keeps its place in the order,
  // so GET /v1/lists never shows it twice.
  if (!newsletter_lists_.contains(id)) newsletter_order_.push_back(id);
  newsletter_lists_[id] = NewsletterList{list, std::move(subscribers)};
}

void MakerStandIn::set_domain_check(StandInReply answer) {
  std::lock_guard lock(mutex_);
  domain_check_ = std::move(answer);
}

void MakerStandIn::set_lists_token(std::string token) {
  std::lock_guard lock(mutex_);
  lists_token_ = std::move(token);
}

std::vector<std::string> MakerStandIn::domains_checked() const {
  std::lock_guard lock(mutex_);
  return domains_checked_;
}

}  // namespace kelv::test
