// The maker's lists service on 127.0.0.1 for tests: the user's lists, each
// with its subscribers (paged, searched and filtered as the service does),
// single additions with their consent proof, batch imports, unsubscribing
// and erasing one subscriber, and the CSV export. Requests must carry the
// session token as a bearer; every request is recorded by the server.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/http_stand_in.h"

namespace kelv::test {

struct ListsStandInSubscriber {
  std::string id, email, name;
  std::string status = "active";  // "active" or "pending"
  nlohmann::json consent = nlohmann::json::object();
};

class ListsStandIn {
 public:
  ListsStandIn();

  HttpStandIn server;
  std::string url() const { return server.url(""); }
  std::string token() const { return token_; }
  // The bearer token the service accepts (a session of the directory).
  void set_token(std::string token);

  // A list record as GET /v1/lists gives it ("id" is required); the counts
  // follow its subscribers unless the record sets them itself.
  void add_list(nlohmann::json record);
  void add_subscriber(const std::string& list_id, ListsStandInSubscriber subscriber);
  // `n` subscribers sub-0001@example.org … with the consent of an import.
  void add_subscribers(const std::string& list_id, std::size_t n);
  std::vector<ListsStandInSubscriber> subscribers(const std::string& list_id) const;
  // The bodies the import route received, in order.
  std::vector<nlohmann::json> imports() const;
  // Addresses that unsubscribed (an import leaves them out).
  std::vector<std::string> unsubscribed() const;
  // The import batch with this number (from 1) answers this refusal.
  void fail_import_batch(std::size_t batch, int status, std::string code);
  // Every request under this path answers the refusal until cleared (an
  // empty code).
  void fail_path(const std::string& path, int status, std::string code);
  // The most subscribers a list takes; the import counts the rest as full.
  void set_capacity(std::size_t n);
  // The requests whose path (before "?") is `path`, with their decoded
  // query.
  std::vector<std::map<std::string, std::string>> queries(const std::string& path) const;

 private:
  StandInReply answer(const StandInRequest& r);
  nlohmann::json list_record(const nlohmann::json& stored) const;

  mutable std::mutex mutex_;
  std::string token_ = "lists-session-token";
  std::vector<nlohmann::json> lists_;
  std::map<std::string, std::vector<ListsStandInSubscriber>> subscribers_;
  std::vector<nlohmann::json> imports_;
  std::vector<std::string> unsubscribed_;
  std::map<std::string, std::pair<int, std::string>> path_faults_;
  std::optional<std::size_t> failing_batch_;
  int batch_status_ = 0;
  std::string batch_code_;
  std::size_t batches_ = 0;
  std::size_t capacity_ = 1'000'000;
  std::size_t next_id_ = 1;
};

}  // namespace kelv::test
