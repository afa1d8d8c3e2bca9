/*
 * Tops up the stock of anonymous tokens for one week. refill_image_tokens fetches the service's
 * public key, drops tokens of other weeks, counts what is left, blinds new messages, has them
 * signed and stores each finished token. image_token_task wraps one run with a delay, logging and
 * the release that lets another run start. A TokenRefill without an error text is a normal or
 * quiet ending; one with a text is logged as a warning.
 */
#include "core/api/image_tokens.h"

#include <nlohmann/json.hpp>

#include "core/api/api_config.h"
#include "core/api/token_week.h"
#include "core/crypto/blind_rsa.h"
#include "core/crypto/random.h"
#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "core/records/codec.h"
#include "core/records/sync.h"
#include "core/storage/features/images.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::api {

namespace br = crypto::blind_rsa;

namespace {

TokenRefill failed(std::string why) { return TokenRefill{0, std::move(why)}; }

// Kept from blinding until the signature comes back: only blinded_msg is sent, while the message
// and the inverse are needed to finalise and the nonce to write the token.
struct Pending {
  std::array<std::uint8_t, 32> nonce;
  br::Bytes message;
  br::Blinding blinding;
};

}  // namespace

asio::awaitable<TokenRefill> refill_image_tokens(std::shared_ptr<storage::CacheDb> db, std::int64_t week) {
  auto config = load_api_config(*db);
  if (!config) co_return failed(config.error().text());
  auto bearer = bearer_for(*config);
  if (!bearer) co_return TokenRefill{};

  const net::HttpClient client = build_api_http_client();
  net::HttpRequest key_req;
  key_req.url = config->api_base_url + "/v1/tokens/key";
  auto key_answer = co_await client.send(key_req);
  if (!key_answer) co_return failed("clé de jetons : " + key_answer.error().text());
  if (key_answer->status < 200 || key_answer->status > 299) co_return TokenRefill{};
  auto key = records::read_json<records::proxy::KeyInfo>(key_answer->body);
  if (!key) co_return failed("clé de jetons : " + key.error().text());
  // The service has not switched weeks yet (or we are ahead): leave it.
  if (key->weekStart != week) co_return TokenRefill{};

  // Must follow the week check: on a mismatch it would drop the tokens of the week the service is
  // still in.
  if (auto r = storage::image_tokens_discard_other_weeks(*db, week); !r) co_return failed(r.error().text());
  auto count = storage::image_token_count(*db, week);
  if (!count) co_return failed(count.error().text());
  if (*count >= kTokenRefillBelow) co_return TokenRefill{};

  auto der = base::text::base64url_decode(key->publicKey);
  if (!der) co_return failed(der.error());
  auto pk = br::public_key_from_spki(*der);
  if (!pk) co_return failed(pk.error());

  // The announced limit may be any unsigned 64-bit number; the stock's room
  // is never more than its target.
  const auto room = static_cast<std::uint64_t>(kTokenStockTarget - *count);
  // With 12 stored the room is 28: a batchMax of 10 gives n = 10, a batchMax of 100 gives 28.
  // Taking the minimum in unsigned form keeps n within the target, so the cast cannot overflow.
  const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(key->batchMax, room));
  std::vector<Pending> pending;
  nlohmann::json blinded = nlohmann::json::array();
  for (std::int64_t i = 0; i < n; ++i) {
    Pending p;
    p.nonce = crypto::random_array<32>();
    p.message = image_token_message(week, p.nonce);
    auto b = br::blind(*pk, p.message);
    if (!b) co_return failed(b.error());
    p.blinding = std::move(*b);
    blinded.push_back(base::text::base64url_encode(p.blinding.blinded_msg));
    pending.push_back(std::move(p));
  }
  // Reached when batchMax is 0; no empty request is sent.
  if (pending.empty()) co_return TokenRefill{};

  net::HttpRequest sign_req;
  sign_req.method = "POST";
  sign_req.url = config->api_base_url + "/v1/tokens";
  sign_req.headers = {{"Authorization", *bearer}, {"Content-Type", "application/json"}};
  sign_req.body = nlohmann::json{{"weekStart", week}, {"blinded", blinded}}.dump();
  auto answer = co_await client.send(sign_req);
  if (!answer) co_return failed("retrait de jetons : " + answer.error().text());
  // Too many requests or service unavailable: passing conditions, ended without a warning.
  if (answer->status == 429 || answer->status == 503) co_return TokenRefill{};
  if (answer->status < 200 || answer->status > 299) {
    co_return failed("retrait de jetons : HTTP " + std::to_string(answer->status));
  }
  const auto body = records::read_json<records::Json>(answer->body);
  if (!body) co_return failed(body.error().text());
  // An answer without the array leaves this empty, and the run ends with 0 stored and no error.
  nlohmann::json sigs = nlohmann::json::array();
  if (body->is_object()) {
    if (auto it = body->find("blindSignatures"); it != body->end() && it->is_array()) sigs = *it;
  }
  TokenRefill out;
  // Signatures are matched to messages by position, so blinded and pending must be filled in the
  // same order. The shorter list sets the end: 28 sent and 25 returned make at most 25 tokens.
  for (std::size_t i = 0; i < sigs.size() && i < pending.size(); ++i) {
    if (!sigs[i].is_string()) co_return TokenRefill{out.stored, "signature illisible"};
    auto raw = base::text::base64url_decode(sigs[i].get<std::string>());
    if (!raw) co_return TokenRefill{out.stored, "signature illisible"};
    const Pending& p = pending[i];
    auto sig = br::finalize(*pk, p.message, *raw, p.blinding.inv);
    if (!sig) co_return TokenRefill{out.stored, "signature de jeton invalide : " + sig.error()};
    // Stored one at a time, so that a later failure keeps the earlier tokens and out.stored still
    // reports them.
    auto stored = storage::image_token_store(*db, week, {image_token_text(week, p.nonce, *sig)});
    if (!stored) co_return TokenRefill{out.stored, stored.error().text()};
    ++out.stored;
  }
  co_return out;
}

asio::awaitable<void> image_token_task(std::shared_ptr<storage::CacheDb> db, std::chrono::seconds delay) {
  // However the run ends, the next sign-in or an empty stock may start
  // another one.
  struct Release {
    ~Release() { token_refresh_finished(); }
  } release;
  co_await shim::clock().sleep_for(delay);
  // Computed after the sleep, so a delay that crosses the change of week refills the new week.
  const auto week = token_week_start(shim::clock().wall_now());
  const TokenRefill r = co_await refill_image_tokens(db, week);
  auto logger = log::get("api");
  if (r.error) {
    logger->warn("jetons anonymes non retirés : {}", *r.error);
  } else if (r.stored > 0) {
    logger->info("{} jetons anonymes retirés", r.stored);
  }
}

}  // namespace kelv::core::api
