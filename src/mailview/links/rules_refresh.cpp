/*
 * Keeps one process-wide rule set behind a mutex and renews it from the web API. load_link_rules
 * reads the stored text and ETag, asks the server for a newer document, stores an accepted one,
 * then parses whichever text is in force and installs it merged with the built-in set. A failed
 * fetch does not end the run, since the stored text can still be installed. A storage error does
 * end it, and the set installed before stays.
 */
#include "mailview/links/rules_refresh.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/api/api_config.h"
#include "core/records/codec.h"
#include "core/records/link_rules.h"
#include "core/records/service.h"
#include "core/storage/db/settings.h"
#include "shim/log.h"

namespace kelv::mailview::links {

namespace links = kelv::mailview::links;
namespace storage = kelv::core::storage;
namespace records = kelv::core::records;
namespace net = kelv::net;
using kelv::core::api::build_api_http_client;
using kelv::core::api::load_api_config;

namespace {

std::mutex g_rules_mutex;

// Call only with g_rules_mutex held: the reference leads straight to the shared set. The built-in
// rules fill it on first use.
links::LinkRules& rules_slot() {
  static links::LinkRules rules = links::default_clean_url_rules();
  return rules;
}

// The ETag is sent back later as a request header, so only tab and printable ASCII pass; a line
// break would end the header early.
bool header_text_ok(std::string_view v) {
  for (unsigned char c : v) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

}  // namespace

links::LinkRules current_link_rules() {
  std::lock_guard lock(g_rules_mutex);
  // The returned copy is made before the lock is released.
  return rules_slot();
}

void install_link_rules(links::LinkRules rules) {
  std::lock_guard lock(g_rules_mutex);
  rules_slot() = std::move(rules);
}

asio::awaitable<LinkRulesRefresh> load_link_rules(std::shared_ptr<storage::CacheDb> db) {
  auto logger = log::get("api");
  LinkRulesRefresh out;
  // Rules that could not be fetched are a normal outcome offline: the run
  // goes on with the stored ones, so that is only information. Stored rules
  // that cannot be read or written are a warning.
  auto note = [&](std::string problem, spdlog::level::level_enum level = spdlog::level::warn) {
    logger->log(level, "{}", problem);
    // Logging comes first because the text is moved here. The result keeps the first problem;
    // later ones reach only the log.
    if (!out.problem) out.problem = std::move(problem);
  };

  auto stored_text = storage::kv_setting_get(*db, kLinkRulesJsonSetting);
  auto stored_etag = storage::kv_setting_get(*db, kLinkRulesEtagSetting);
  if (!stored_text || !stored_etag) {
    note("règles de liens indisponibles : " + (!stored_text ? stored_text.error() : stored_etag.error()).text());
    co_return out;
  }
  const auto& text = *stored_text;
  const auto& etag = *stored_etag;
  std::optional<std::string> in_force;
  if (text && !text->empty()) in_force = *text;

  std::optional<std::string> reason;
  auto config = load_api_config(*db);
  if (!config) {
    reason = "règles injoignables : " + config.error().text();
  } else {
    net::HttpRequest req;
    req.url = config->api_base_url + "/v1/links/rules";
    // The ETag is sent only along with a text to fall back on; otherwise a 304 would leave nothing
    // to install.
    if (in_force && etag && !etag->empty()) req.headers.emplace_back("If-None-Match", *etag);
    auto client = build_api_http_client();
    auto answer = co_await client.send(req);
    if (!answer) {
      reason = "règles injoignables : " + answer.error().text();
    } else if (answer->status == 304) {
      // The stored text stays in force.
    } else if (answer->status >= 200 && answer->status <= 299) {
      std::string etag;
      // An ETag that fails the test is stored as empty, so the next run asks without a condition.
      if (const std::string* e = answer->header("ETag"); e && header_text_ok(*e)) etag = *e;
      const auto parsed = nlohmann::json::parse(answer->body, nullptr, false);
      if (answer->body.size() > kMaxLinkRulesBytes) {
        reason = "règles illisibles : document trop volumineux";
      } else if (parsed.is_discarded()) {
        // Run the strict reader for a precise message (position included).
        auto why = records::read_json<nlohmann::json>(answer->body);
        reason = "règles illisibles : " + (why ? std::string("JSON invalide") : why.error().text());
      } else if (!parsed.is_object() || !parsed.contains("providers") || !parsed["providers"].is_object()) {
        reason = "règles sans fournisseurs";
      } else {
        auto w1 = storage::kv_setting_set(*db, kLinkRulesJsonSetting, answer->body);
        // The ETag is written only after its text. A new ETag beside the old text would bring 304
        // answers that keep the old text in force.
        auto w2 = w1 ? storage::kv_setting_set(*db, kLinkRulesEtagSetting, etag) : w1;
        if (!w1 || !w2) {
          note("règles de liens indisponibles : " + (!w1 ? w1.error() : w2.error()).text());
          co_return out;
        }
        out.downloaded = true;
        in_force = answer->body;
      }
    } else {
      reason = records::api_error_code(static_cast<int>(answer->status), answer->body);
    }
  }
  if (reason) note("règles de liens non rafraîchies : " + *reason, spdlog::level::info);

  if (!in_force) co_return out;
  // The download test looks only at the outer shape, so even a text just stored may fail this
  // stricter read; the set in force then stays.
  auto rules = records::read_json<records::LinkRules>(*in_force);
  if (!rules) {
    note("règles de liens illisibles : " + rules.error().text());
    co_return out;
  }
  // The merge starts from the built-in set, not from the one in force, so entries of earlier
  // downloads do not pile up.
  install_link_rules(links::merge_link_rules(links::default_clean_url_rules(), *rules));
  out.installed = true;
  co_return out;
}

}  // namespace kelv::mailview::links
