/*
 * Answers a mailing-list HTTP API from memory: tests seed lists and subscribers, and requests
 * under /v1/lists read and change them. The constructor sends the routes to answer, which checks
 * the token, then the faults set by path, and then tries the endpoints in turn. It holds mutex_
 * for the whole request on the server's thread, and the seeding methods take the same mutex on the
 * test's. Imports and unsubscribes change what later requests see: an unsubscribed address is
 * suppressed in later imports.
 */
#include "support/lists_stand_in.h"

#include <algorithm>
#include <cctype>

namespace kelv::test {

namespace {

using nlohmann::json;

StandInReply json_reply(int status, const json& body) {
  return reply(status, {{"Content-Type", "application/json"}}, body.dump());
}

StandInReply error_reply(int status, const std::string& code) { return json_reply(status, json{{"error", code}}); }

// Decodes a query name or value: "a%2Bb+c" becomes "a+b c". A percent sign without two hex digits
// after it is kept as it stands, which also keeps stoi from throwing.
std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits before decoding, so an encoded "%26" stays inside its value. A repeated name keeps its
// last value and a name without "=" gets an empty one: "a=1&b&a=2" gives a as "2" and b as "".
std::map<std::string, std::string> query_of(const std::string& target) {
  std::map<std::string, std::string> q;
  const auto mark = target.find('?');
  if (mark == std::string::npos) return q;
  std::string_view rest(target);
  rest.remove_prefix(mark + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    q[form_decode(pair.substr(0, eq))] = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return q;
}

// Leading, doubled and trailing slashes give no empty parts: "/v1//lists/" becomes v1 and lists.
// The parts are not percent-decoded.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    const auto slash = path.find('/');
    out.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash);
  }
  return out;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, so bytes above 127 need the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool plausible_address(const std::string& s) {
  const auto at = s.find('@');
  return at != std::string::npos && at > 0 && s.find('.', at) != std::string::npos && s.find(' ') == std::string::npos;
}

json subscriber_json(const ListsStandInSubscriber& s) {
  json j{{"id", s.id}, {"email", s.email}, {"status", s.status}, {"consent", s.consent}};
  j["name"] = s.name.empty() ? json(nullptr) : json(s.name);
  return j;
}

}  // namespace

ListsStandIn::ListsStandIn() {
  server.route_prefix("/v1/lists", [this](const StandInRequest& r) { return answer(r); });
  server.route("/v1/lists", [this](const StandInRequest& r) { return answer(r); });
}

void ListsStandIn::set_token(std::string token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

void ListsStandIn::add_list(nlohmann::json record) {
  std::lock_guard lock(mutex_);
  // Creates the list's empty subscriber entry. This must come before the next line, which moves
  // the record away.
  subscribers_[record.value("id", "")];
  lists_.push_back(std::move(record));
}

// Stores the subscriber as given, without the checks a request goes through. Imports compare
// lower-cased addresses with the stored text, so a seeded address must be in lower case to count
// as a duplicate.
void ListsStandIn::add_subscriber(const std::string& list_id, ListsStandInSubscriber subscriber) {
  std::lock_guard lock(mutex_);
  if (subscriber.id.empty()) subscriber.id = "s" + std::to_string(next_id_++);
  subscribers_[list_id].push_back(std::move(subscriber));
}

void ListsStandIn::add_subscribers(const std::string& list_id, std::size_t n) {
  for (std::size_t i = 1; i <= n; ++i) {
    // Long enough for any 64-bit n: 4 characters, up to 20 digits, 12 for the domain part and the
    // final null make 37.
    char email[40];
    std::snprintf(email, sizeof email, "sub-%04zu@example.org", i);
    add_subscriber(list_id, {"", email, "", "active", {{"channel", "import"}, {"at", 1735689600}, {"source", "2025 customers"}}});
  }
}

std::vector<ListsStandInSubscriber> ListsStandIn::subscribers(const std::string& list_id) const {
  std::lock_guard lock(mutex_);
  auto it = subscribers_.find(list_id);
  return it == subscribers_.end() ? std::vector<ListsStandInSubscriber>{} : it->second;
}

std::vector<nlohmann::json> ListsStandIn::imports() const {
  std::lock_guard lock(mutex_);
  return imports_;
}

std::vector<std::string> ListsStandIn::unsubscribed() const {
  std::lock_guard lock(mutex_);
  return unsubscribed_;
}

void ListsStandIn::fail_import_batch(std::size_t batch, int status, std::string code) {
  std::lock_guard lock(mutex_);
  failing_batch_ = batch;
  batch_status_ = status;
  batch_code_ = std::move(code);
}

void ListsStandIn::fail_path(const std::string& path, int status, std::string code) {
  std::lock_guard lock(mutex_);
  // An empty code removes the fault, and the status is then ignored.
  if (code.empty()) {
    path_faults_.erase(path);
  } else {
    path_faults_[path] = {status, std::move(code)};
  }
}

void ListsStandIn::set_capacity(std::size_t n) {
  std::lock_guard lock(mutex_);
  capacity_ = n;
}

std::vector<std::map<std::string, std::string>> ListsStandIn::queries(const std::string& path) const {
  std::vector<std::map<std::string, std::string>> out;
  // Reads the server's own log, which has its own lock, so requests refused with 401 or by a fault
  // are listed too.
  for (const auto& r : server.requests()) {
    if (r.target.substr(0, r.target.find('?')) == path) out.push_back(query_of(r.target));
  }
  return out;
}

// The caller must hold mutex_, as answer does, because this reads subscribers_. Counts seeded in
// the record win over those worked out here.
nlohmann::json ListsStandIn::list_record(const nlohmann::json& stored) const {
  json record = stored;
  if (!record.contains("counts")) {
    int active = 0, pending = 0;
    auto it = subscribers_.find(stored.value("id", ""));
    if (it != subscribers_.end()) {
      for (const auto& s : it->second) (s.status == "pending" ? pending : active) += 1;
    }
    record["counts"] = {{"active", active}, {"pending", pending}, {"bounced", 0}};
  }
  return record;
}

StandInReply ListsStandIn::answer(const StandInRequest& r) {
  std::lock_guard lock(mutex_);
  if (r.header("Authorization") != "Bearer " + token_) return error_reply(401, "unauthorized");
  // Faults match the path without its query, for every method, and come before the list lookup, so
  // one can be set for a list that does not exist.
  const std::string path = r.target.substr(0, r.target.find('?'));
  if (auto fault = path_faults_.find(path); fault != path_faults_.end())
    return error_reply(fault->second.first, fault->second.second);
  const auto parts = segments(path);  // v1, lists, id, ...
  if (parts.size() == 2 && r.method == "GET") {
    json all = json::array();
    for (const auto& l : lists_) all.push_back(list_record(l));
    return json_reply(200, json{{"lists", all}});
  }
  // The code below reads parts[2] and parts[3], so shorter paths end here, such as "/v1/lists/a"
  // or a POST to "/v1/lists".
  if (parts.size() < 4) return error_reply(404, "not_found");
  const std::string& id = parts[2];
  auto list = std::find_if(lists_.begin(), lists_.end(), [&](const json& l) { return l.value("id", "") == id; });
  if (list == lists_.end()) return error_reply(404, "list_not_found");
  // Only an object counts as suspended; a missing or null field leaves the list open.
  const bool suspended = list->contains("suspended") && (*list)["suspended"].is_object();
  auto& subs = subscribers_[id];

  if (parts[3] == "subscribers" && parts.size() == 4 && r.method == "GET") {
    const auto q = query_of(r.target);
    const std::size_t limit = q.count("limit") ? std::stoul(q.at("limit")) : 50;
    const std::size_t offset = q.count("offset") ? std::stoul(q.at("offset")) : 0;
    const std::string status = q.count("status") ? q.at("status") : "";
    // The service matches the text without its surrounding blanks.
    std::string needle = q.count("q") ? lower(q.at("q")) : "";
    // For a needle of blanks alone this is erase(0, npos), which empties it; npos + 1 then wraps
    // to 0 on the next line, and the text filter is off.
    needle.erase(0, needle.find_first_not_of(' '));
    needle.erase(needle.find_last_not_of(' ') + 1);
    std::vector<const ListsStandInSubscriber*> matching;
    for (const auto& s : subs) {
      if (!status.empty() && s.status != status) continue;
      if (!needle.empty() && lower(s.email).find(needle) == std::string::npos &&
          lower(s.name).find(needle) == std::string::npos)
        continue;
      matching.push_back(&s);
    }
    json items = json::array();
    // The total counts the matches before paging: with 120 matches, offset 100 and limit 50, the
    // answer has 20 items and a total of 120.
    for (std::size_t i = offset; i < matching.size() && i < offset + limit; ++i) items.push_back(subscriber_json(*matching[i]));
    return json_reply(200, json{{"items", items}, {"total", matching.size()}});
  }
  if (parts[3] == "subscribers" && parts.size() == 4 && r.method == "POST") {
    if (suspended) return error_reply(403, "list_suspended");
    const json body = json::parse(r.body, nullptr, false);
    const std::string email = lower(body.value("email", ""));
    // The address is checked before the consent, so a request that fails both gets invalid_email.
    if (!plausible_address(email)) return error_reply(400, "invalid_email");
    if (!body.contains("consentSource") || !body["consentSource"].is_string() || body["consentSource"].get<std::string>().empty())
      return error_reply(400, "consent_required");
    ListsStandInSubscriber s{"s" + std::to_string(next_id_++), email,
                             body.contains("name") && body["name"].is_string() ? body["name"].get<std::string>() : "",
                             "active",
                             {{"channel", "manual"}, {"at", 1767225600}, {"source", body["consentSource"]}}};
    subs.push_back(s);
    json answer = subscriber_json(s);
    return json_reply(201, answer);
  }
  if (parts[3] == "import" && r.method == "POST") {
    // Counted over all lists and before the checks below, so a refused batch still takes a number
    // and still appears in imports().
    ++batches_;
    json body = json::parse(r.body, nullptr, false);
    imports_.push_back(body);
    // Only the batch with exactly this number fails; the ones after it go through again.
    if (failing_batch_ && *failing_batch_ == batches_) return error_reply(batch_status_, batch_code_);
    if (suspended) return error_reply(403, "list_suspended");
    if (!body.contains("consentSource") || body["consentSource"].get<std::string>().empty())
      return error_reply(400, "consent_required");
    const bool confirm = body.value("confirm", false);
    json counts{{"added", 0}, {"pending", 0}, {"duplicates", 0}, {"suppressed", 0}, {"invalid", 0}, {"full", 0}};
    // Each row lands in one count, and the order decides which. With capacity 3 and 2 subscribers,
    // the rows "bad", a known address, new A, A again and new B give invalid 1, duplicates 2,
    // added 1 and full 1, since A is already stored when it comes again.
    for (const auto& row : body["rows"]) {
      const std::string email = lower(row.value("email", ""));
      if (!plausible_address(email)) {
        counts["invalid"] = counts["invalid"].get<int>() + 1;
      } else if (std::find(unsubscribed_.begin(), unsubscribed_.end(), email) != unsubscribed_.end()) {
        // unsubscribed_ is shared by all lists, so leaving one list suppresses the address in
        // imports to every other.
        counts["suppressed"] = counts["suppressed"].get<int>() + 1;
      } else if (std::any_of(subs.begin(), subs.end(), [&](const auto& s) { return s.email == email; })) {
        counts["duplicates"] = counts["duplicates"].get<int>() + 1;
      } else if (subs.size() >= capacity_) {
        counts["full"] = counts["full"].get<int>() + 1;
      } else {
        subs.push_back({"s" + std::to_string(next_id_++), email,
                        row.contains("name") && row["name"].is_string() ? row["name"].get<std::string>() : "",
                        confirm ? "pending" : "active",
                        {{"channel", "import"}, {"at", 1767225600}, {"source", body["consentSource"]}}});
        (confirm ? counts["pending"] : counts["added"]) = (confirm ? counts["pending"] : counts["added"]).get<int>() + 1;
      }
    }
    return json_reply(200, counts);
  }
  if (parts[3] == "export.csv" && r.method == "GET") {
    std::string csv = "email,name,status\n";
    for (const auto& s : subs) csv += s.email + "," + s.name + "," + s.status + "\n";
    return reply(200, {{"Content-Type", "text/csv"}}, csv);
  }
  if (parts[3] == "subscribers" && parts.size() >= 5) {
    auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& s) { return s.id == parts[4]; });
    if (it == subs.end()) return error_reply(404, "subscriber_not_found");
    if (parts.size() == 6 && parts[5] == "unsubscribe" && r.method == "POST") {
      // The address must be copied before erase, which invalidates the iterator.
      unsubscribed_.push_back(it->email);
      subs.erase(it);
      return reply(204);
    }
    if (parts.size() == 5 && r.method == "DELETE") {
      // Unlike an unsubscribe, a delete leaves no trace in unsubscribed_, so a later import can
      // add the address again.
      subs.erase(it);
      return reply(204);
    }
  }
  // A known path with an unsupported method also ends here, with 404 rather than 405.
  return error_reply(404, "not_found");
}

}  // namespace kelv::test
