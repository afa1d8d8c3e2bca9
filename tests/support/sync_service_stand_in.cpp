/*
 * Answers settings-sync, device-link and key-pairing requests from maps held in memory. The
 * constructor registers the handlers on the two servers of dir_; they capture this, so the object
 * must outlive the requests. A handler that needs an account asks dir_ for it first and only then
 * takes mutex_, which guards all the state here. The test's own methods take the same mutex, to
 * plant data, switch on a refusal or a delay, and read back what the handlers stored or counted.
 */
#include "support/sync_service_stand_in.h"

#include <algorithm>
#include <utility>

namespace kelv::test {

namespace {

using Json = nlohmann::json;

StandInReply json_reply(int status, const Json& body) {
  return reply(status, {{"Content-Type", "application/json"}}, body.dump());
}
StandInReply error_reply(int status, const std::string& code) { return json_reply(status, Json{{"error", code}}); }

// With exceptions turned off, malformed JSON gives a discarded value. It is not an object, so the
// handlers' is_object() tests turn it into their ordinary refusals.
Json body_of(const StandInRequest& r) { return Json::parse(r.body, nullptr, false); }

std::string path_of(const StandInRequest& r) { return r.target.substr(0, r.target.find('?')); }

// "/v1/link/<id>/join" after the prefix "/v1/link/": {"<id>", "join"}.
std::pair<std::string, std::string> id_and_action(const std::string& rest) {
  // Only the first slash splits. An empty action, as for "link3", means the request is for the
  // entry itself.
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return {rest, ""};
  return {rest.substr(0, slash), rest.substr(slash + 1)};
}

// "/v1/sync?since=12" gives 12 and a target without the parameter gives 0, which asks for
// everything. Text that is not a number, or is too large, gives -1, which the pull refuses like
// any other negative value.
std::int64_t since_of(const StandInRequest& r) {
  const auto q = r.target.find("?since=");
  if (q == std::string::npos) return 0;
  try {
    return std::stoll(r.target.substr(q + 7));
  } catch (...) {
    return -1;
  }
}

}  // namespace

// The caller holds mutex_. The version is raised before use, so the first item gets 1 and a pull
// since 0 includes it. An item put again replaces its old entry under the new version: after "a",
// "b", "a" the store holds b at 2 and a at 3.
std::int64_t SyncServiceStandIn::put(Store& s, const std::string& collection, const std::string& item_id,
                                     std::optional<std::string> ciphertext, bool deleted) {
  const std::int64_t version = ++s.version;
  s.items[item_id] = Item{collection, item_id, version, std::move(ciphertext), deleted};
  return version;
}

SyncServiceStandIn::SyncServiceStandIn(DirectoryStandIn& dir) : dir_(dir) {
  dir_.api.route("/v1/sync", [this](const StandInRequest& r) {
    const std::string account = dir_.account_of_session(r);
    if (account.empty()) return error_reply(401, "not_authenticated");
    std::lock_guard lock(mutex_);
    // The first request of an account creates its empty store.
    Store& store = stores_[account];
    if (r.method == "GET") {
      ++pulls_;
      // The planted body serves one pull: exchange empties next_pull_, and the pull after it gets
      // a page again. It counts in pulls_ and goes out before `since` is looked at.
      if (next_pull_) {
        StandInReply raw = json_reply(200, Json::object());
        raw.body = std::exchange(next_pull_, std::nullopt).value();
        return raw;
      }
      const std::int64_t since = since_of(r);
      if (since < 0) return error_reply(400, "bad_since");
      std::vector<const Item*> newer;
      for (const auto& [id, i] : store.items) {
        if (i.version > since) newer.push_back(&i);
      }
      // The map is ordered by item id, but pages must be cut in version order, or a client that
      // resumes from the last version it got would miss items. With versions 1, 2, 3 and a page
      // size of 2, since 0 gives 1 and 2 with more set; since 2 gives 3 with more false.
      std::sort(newer.begin(), newer.end(), [](const Item* a, const Item* b) { return a->version < b->version; });
      const bool more = newer.size() > page_size_;
      if (more) newer.resize(page_size_);
      Json items = Json::array();
      for (const Item* i : newer) {
        items.push_back(Json{{"collection", i->collection}, {"itemId", i->item_id}, {"version", i->version},
                             {"ciphertext", i->ciphertext ? Json(*i->ciphertext) : Json()}, {"deleted", i->deleted}});
      }
      // "version" is the store's newest, not the page's last. While "more" is true it is ahead of
      // the items sent, so the next pull has to resume from the last item.
      return json_reply(200, Json{{"items", items}, {"more", more}, {"version", store.version}});
    }
    if (r.method == "POST") {
      const Json body = body_of(r);
      if (!body.is_object() || !body.contains("items") || !body["items"].is_array()) {
        return error_reply(400, "invalid_items");
      }
      // 400 items are accepted and 401 are refused. A refused push does not reach pushes_ or
      // push_sizes_.
      if (body["items"].size() > 400) return error_reply(413, "too_many_items");
      ++pushes_;
      push_sizes_.push_back(body["items"].size());
      Json stored = Json::array();
      for (const auto& in : body["items"]) {
        if (!in.is_object() || !in.contains("itemId") || !in["itemId"].is_string() || !in.contains("collection") ||
            !in["collection"].is_string()) {
          return error_reply(400, "invalid_items");
        }
        std::optional<std::string> ct;
        if (in.contains("ciphertext") && in["ciphertext"].is_string()) ct = in["ciphertext"].get<std::string>();
        // A missing, null or non-string ciphertext is what makes a deletion; a "deleted" field in
        // the request is not read.
        const bool deleted = !ct;
        const auto version = put(store, in["collection"], in["itemId"], ct, deleted);
        stored.push_back(Json{{"collection", in["collection"]}, {"itemId", in["itemId"]}, {"version", version},
                              {"ciphertext", ct ? Json(*ct) : Json()}, {"deleted", deleted}});
      }
      return json_reply(200, Json{{"items", stored}});
    }
    if (r.method == "DELETE") {
      // The items go but the version counter stays. A device that had pulled up to version 5 then
      // sees the next item as 6; from a fresh counter it would be 1 and stay hidden from that
      // device.
      store = Store{store.version, {}};
      return json_reply(200, Json{{"ok", true}});
    }
    return error_reply(405, "method");
  });

  dir_.api.route("/v1/link", [this](const StandInRequest& r) {
    const std::string account = dir_.account_of_session(r);
    if (account.empty() || r.method != "POST") return error_reply(401, "not_authenticated");
    std::lock_guard lock(mutex_);
    // next_ is shared with the pairings, so ids of one kind can have gaps: link1, pair2, link3.
    const std::string id = "link" + std::to_string(next_++);
    Link l;
    l.account = account;
    static constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTVWXYZ23456789";
    // Codes are predictable and differ between nearby links, since 7 has no factor in common with
    // the 30 letters. For link1, next_ is already 2, so the indexes run 14, 27, 10, 23, 6, 19, 2,
    // 15 and the code is R7M3GXCS.
    for (std::size_t i = 0; i < 8; ++i) l.code += kAlphabet[(next_ * 7 + i * 13) % 30];
    links_[id] = l;
    return json_reply(200, Json{{"linkId", id}, {"code", l.code}, {"expiresAt", "2099-01-01T00:00:00Z"}});
  });
  dir_.api.route("/v1/link/resolve", [this](const StandInRequest& r) {
    const Json body = body_of(r);
    std::lock_guard lock(mutex_);
    // Refuses one request only, before its body is read; the flag is cleared here.
    if (throttle_resolve_) {
      throttle_resolve_ = false;
      return error_reply(429, "too_many_attempts");
    }
    // A body without a code searches for the empty string, which matches no link because each one
    // is created with eight characters.
    const std::string code = body.is_object() ? body.value("code", "") : "";
    for (const auto& [id, l] : links_) {
      if (l.code == code && !l.expired) return json_reply(200, Json{{"linkId", id}});
    }
    return error_reply(404, "not_found");
  });
  dir_.api.route_prefix("/v1/link/", [this](const StandInRequest& r) {
    const auto [id, action] = id_and_action(path_of(r).substr(9));
    const std::string account = dir_.account_of_session(r);
    std::string new_session;
    // Made before the lock, which keeps calls into dir_ outside mutex_. It is stored in the link
    // only if the delivery below is accepted.
    if (action == "deliver" && !account.empty()) new_session = dir_.new_session(account);
    std::lock_guard lock(mutex_);
    auto it = links_.find(id);
    if (it == links_.end()) return error_reply(404, "not_found");
    Link& l = it->second;
    // Comes before every action, so an expired link also refuses its owner's status and delete
    // requests.
    if (l.expired) return error_reply(404, "expired");
    // join and result stand above the owner check because the joining device has no session yet:
    // it receives one through result. The status moves from pending to joined to delivered, and
    // each step is accepted only from the one before, so a second join gets 409.
    if (action == "join" && r.method == "POST") {
      if (l.status != "pending") return error_reply(409, "already_used");
      const Json body = body_of(r);
      if (!body.is_object() || !body.contains("ephPub") || !body["ephPub"].is_object()) {
        return error_reply(400, "invalid_eph_pub");
      }
      l.status = "joined";
      l.eph_pub = body["ephPub"];
      l.join_secret = "secret-" + id;
      return json_reply(200, Json{{"joinSecret", l.join_secret}});
    }
    if (action == "result" && r.method == "GET") {
      result_arrivals_.push_back(std::chrono::steady_clock::now());
      // join_secret is empty until a join, and an empty header would equal it, so emptiness is
      // tested on its own. The arrival above is noted even when the secret is refused.
      if (l.join_secret.empty() || r.header("x-link-secret") != l.join_secret) return error_reply(403, "bad_secret");
      Json answer{{"status", l.status}};
      if (l.status == "delivered") {
        answer["sealed"] = l.sealed;
        answer["sessionToken"] = l.session;
        answer["accountId"] = l.account;
      }
      auto out = json_reply(200, answer);
      // The wait is handed over with the reply. Sleeping here would keep mutex_ locked and block
      // the other handlers and the test.
      out.delay = result_delay_;
      return out;
    }
    // From here on only the account that created the link is answered.
    if (account.empty() || account != l.account) return error_reply(401, "not_authenticated");
    if (action.empty() && r.method == "GET") {
      // Only the word sent is replaced; the key below still depends on the link's real status. A
      // joined link answered as "pending" therefore carries ephPub all the same.
      Json answer{{"status", status_word_.value_or(l.status)}};
      if (l.status == "joined") answer["ephPub"] = l.eph_pub;
      return json_reply(200, answer);
    }
    if (action.empty() && r.method == "DELETE") {
      // This ends the life of `l` too, so nothing may read it afterwards.
      links_.erase(it);
      return json_reply(200, Json{{"ok", true}});
    }
    if (action == "deliver" && r.method == "POST") {
      if (l.status != "joined") return error_reply(409, "not_joined");
      const Json body = body_of(r);
      if (!body.is_object() || !body.contains("sealed") || !body["sealed"].is_object()) {
        return error_reply(400, "invalid_envelope");
      }
      l.status = "delivered";
      l.sealed = body["sealed"];
      l.session = new_session;
      return json_reply(200, Json{{"ok", true}});
    }
    return error_reply(404, "not_found");
  });

  dir_.directory.route("/v1/pairing", [this](const StandInRequest& r) {
    const std::string account = dir_.account_of_identity(r);
    if (account.empty() || r.method != "POST") return error_reply(401, "not_authenticated");
    const Json body = body_of(r);
    if (!body.is_object() || !body.contains("ephPub") || !body["ephPub"].is_object()) {
      return error_reply(400, "invalid_eph_pub");
    }
    std::lock_guard lock(mutex_);
    const std::string id = "pair" + std::to_string(next_++);
    // A null envelope marks a pairing as not yet delivered; the pending list, the read and deliver
    // all test for it. The seconds digit comes from the raised next_: pair1 gets 2, and pair9
    // wraps round to 0.
    pairings_[id] = Pairing{account, body["ephPub"], Json(), "2026-01-01T00:00:0" + std::to_string(next_ % 10) + "Z"};
    return json_reply(200, Json{{"pairingId", id}});
  });
  dir_.directory.route("/v1/pairing/pending", [this](const StandInRequest& r) {
    const std::string account = dir_.account_of_identity(r);
    if (account.empty()) return error_reply(401, "not_authenticated");
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [id, p] : pairings_) {
      if (p.account == account && p.envelope.is_null() && !p.expired) {
        list.push_back(Json{{"pairingId", id}, {"ephPub", p.eph_pub}, {"createdAt", p.created_at}});
      }
    }
    // Planted entries go to every account and are not filtered.
    for (const auto& e : extra_pending_) list.push_back(e);
    return json_reply(200, Json{{"pairings", list}});
  });
  dir_.directory.route_prefix("/v1/pairing/", [this](const StandInRequest& r) {
    const auto [id, action] = id_and_action(path_of(r).substr(12));
    const std::string account = dir_.account_of_identity(r);
    if (account.empty()) return error_reply(401, "not_authenticated");
    std::lock_guard lock(mutex_);
    auto it = pairings_.find(id);
    // A pairing of another account is answered exactly like one that does not exist.
    if (it == pairings_.end() || it->second.account != account) return error_reply(404, "not_found");
    Pairing& p = it->second;
    // Delete comes before the expiry check, so an expired pairing can still be removed. Only
    // deletes that find their pairing are counted.
    if (action.empty() && r.method == "DELETE") {
      ++pairing_deletes_;
      pairings_.erase(it);
      return json_reply(200, Json{{"ok", true}});
    }
    if (p.expired) return error_reply(410, "expired");
    if (action.empty() && r.method == "GET") {
      pairing_arrivals_.push_back(std::chrono::steady_clock::now());
      Json answer{{"ephPub", p.eph_pub}, {"createdAt", p.created_at}};
      if (!p.envelope.is_null()) answer["sealed"] = p.envelope;
      auto out = json_reply(200, answer);
      out.delay = pairing_delay_;
      return out;
    }
    if (action == "deliver" && r.method == "POST") {
      // A second delivery is refused until set_pairing_envelope puts null back.
      if (!p.envelope.is_null()) return error_reply(409, "already_delivered");
      const Json body = body_of(r);
      if (!body.is_object() || !body.contains("envelope") || !body["envelope"].is_object()) {
        return error_reply(400, "invalid_envelope");
      }
      p.envelope = body["envelope"];
      return json_reply(200, Json{{"ok", true}});
    }
    return error_reply(404, "not_found");
  });
}

void SyncServiceStandIn::set_page_size(std::size_t n) {
  std::lock_guard lock(mutex_);
  page_size_ = n;
}

// Goes past the push handler, so it does not count in pushes(). `deleted` is taken as given here,
// not worked out from the ciphertext.
std::int64_t SyncServiceStandIn::inject(const std::string& account_id, const std::string& collection,
                                        const std::string& item_id, std::optional<std::string> ciphertext,
                                        bool deleted) {
  std::lock_guard lock(mutex_);
  return put(stores_[account_id], collection, item_id, std::move(ciphertext), deleted);
}

std::vector<Json> SyncServiceStandIn::items(const std::string& account_id) const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  // find leaves an unknown account without a store, where operator[] would create one.
  auto it = stores_.find(account_id);
  if (it == stores_.end()) return out;
  std::vector<const Item*> by_version;
  for (const auto& [id, i] : it->second.items) by_version.push_back(&i);
  std::sort(by_version.begin(), by_version.end(), [](const Item* a, const Item* b) { return a->version < b->version; });
  for (const Item* p : by_version) {
    const Item& i = *p;
    out.push_back(Json{{"collection", i.collection}, {"itemId", i.item_id}, {"version", i.version},
                       {"ciphertext", i.ciphertext ? Json(*i.ciphertext) : Json()}, {"deleted", i.deleted}});
  }
  return out;
}

std::size_t SyncServiceStandIn::pulls() const {
  std::lock_guard lock(mutex_);
  return pulls_;
}
std::size_t SyncServiceStandIn::pushes() const {
  std::lock_guard lock(mutex_);
  return pushes_;
}
std::vector<std::size_t> SyncServiceStandIn::push_sizes() const {
  std::lock_guard lock(mutex_);
  return push_sizes_;
}

// at() throws std::out_of_range for an unknown id, so a mistyped id shows at once. The other
// methods that use at() do the same.
std::string SyncServiceStandIn::link_code(const std::string& link_id) const {
  std::lock_guard lock(mutex_);
  return links_.at(link_id).code;
}
void SyncServiceStandIn::expire_link(const std::string& link_id) {
  std::lock_guard lock(mutex_);
  links_.at(link_id).expired = true;
}
void SyncServiceStandIn::throttle_resolve() {
  std::lock_guard lock(mutex_);
  throttle_resolve_ = true;
}
void SyncServiceStandIn::delay_link_results(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  result_delay_ = delay;
}
void SyncServiceStandIn::delay_pairing_reads(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  pairing_delay_ = delay;
}
std::vector<std::chrono::steady_clock::time_point> SyncServiceStandIn::pairing_read_arrivals() const {
  std::lock_guard lock(mutex_);
  return pairing_arrivals_;
}
std::vector<std::chrono::steady_clock::time_point> SyncServiceStandIn::link_result_arrivals() const {
  std::lock_guard lock(mutex_);
  return result_arrivals_;
}
// ephPub is null until the device has joined, and sealed until the delivery.
std::optional<Json> SyncServiceStandIn::link(const std::string& link_id) const {
  std::lock_guard lock(mutex_);
  auto it = links_.find(link_id);
  if (it == links_.end()) return std::nullopt;
  return Json{{"status", it->second.status}, {"ephPub", it->second.eph_pub}, {"sealed", it->second.sealed}};
}
// Call it after the join, which would otherwise overwrite the key with its own.
void SyncServiceStandIn::replace_link_key(const std::string& link_id, Json eph_pub) {
  std::lock_guard lock(mutex_);
  links_.at(link_id).eph_pub = std::move(eph_pub);
}
void SyncServiceStandIn::answer_link_statuses_as(std::optional<std::string> status) {
  std::lock_guard lock(mutex_);
  status_word_ = std::move(status);
}
void SyncServiceStandIn::expire_pairing(const std::string& pairing_id) {
  std::lock_guard lock(mutex_);
  pairings_.at(pairing_id).expired = true;
}
// With null the pairing returns to the pending list, unless it has expired, and can be delivered
// again.
void SyncServiceStandIn::set_pairing_envelope(const std::string& pairing_id, Json envelope) {
  std::lock_guard lock(mutex_);
  pairings_.at(pairing_id).envelope = std::move(envelope);
}
std::optional<Json> SyncServiceStandIn::pairing(const std::string& pairing_id) const {
  std::lock_guard lock(mutex_);
  auto it = pairings_.find(pairing_id);
  if (it == pairings_.end()) return std::nullopt;
  return Json{{"ephPub", it->second.eph_pub}, {"envelope", it->second.envelope}};
}
// One body is held at a time; a second call before the pull replaces the first.
void SyncServiceStandIn::answer_next_pull(std::string body) {
  std::lock_guard lock(mutex_);
  next_pull_ = std::move(body);
}
void SyncServiceStandIn::add_pending_entry(Json entry) {
  std::lock_guard lock(mutex_);
  extra_pending_.push_back(std::move(entry));
}
std::size_t SyncServiceStandIn::pairing_deletes() const {
  std::lock_guard lock(mutex_);
  return pairing_deletes_;
}

}  // namespace kelv::test
