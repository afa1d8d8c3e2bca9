// The maker's settings-sync store, device links and key pairings, served on
// a DirectoryStandIn's two servers: /v1/sync (pages with "more", rising
// versions per account, deletions, items injected by the test), /v1/link
// (create, resolve, join, status, deliver, result, withdraw) and
// /v1/pairing (create, pending list, deliver, state, delete), with expired
// and already-used modes. Sessions and identity tokens are the directory
// stand-in's.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/directory_stand_in.h"

namespace kelv::test {

class SyncServiceStandIn {
 public:
  explicit SyncServiceStandIn(DirectoryStandIn& dir);

  // Items per pulled page (default 100).
  void set_page_size(std::size_t n);
  // Puts an item in the account's store as if some device had pushed it
  // (ciphertext none: a bare deletion mark); returns its version.
  std::int64_t inject(const std::string& account_id, const std::string& collection, const std::string& item_id,
                      std::optional<std::string> ciphertext, bool deleted = false);
  // The stored items of the account, oldest version first.
  std::vector<nlohmann::json> items(const std::string& account_id) const;
  // The next pull is answered 200 with this body instead of a page.
  void answer_next_pull(std::string body);
  // Requests seen: pulls (GET), pushes (POST) and the item count of each push.
  std::size_t pulls() const;
  std::size_t pushes() const;
  std::vector<std::size_t> push_sizes() const;

  // Links: the short code of a created link, and the two refusal modes.
  std::string link_code(const std::string& link_id) const;
  void expire_link(const std::string& link_id);
  // The next resolve answers 429.
  void throttle_resolve();
  // Answers to a joined device's result requests wait this long (0: none).
  void delay_link_results(std::chrono::milliseconds delay);
  // When each result request arrived, in order.
  std::vector<std::chrono::steady_clock::time_point> link_result_arrivals() const;
  std::optional<nlohmann::json> link(const std::string& link_id) const;
  // The ephPub a join sent, replaced (a service that lies about the joiner).
  void replace_link_key(const std::string& link_id, nlohmann::json eph_pub);
  // Every link's status is answered with this word instead of its own
  // (nothing: its own); the key of a device that joined still comes with it.
  void answer_link_statuses_as(std::optional<std::string> status);

  void expire_pairing(const std::string& pairing_id);
  // Replaces what the pairing was delivered (null: not delivered).
  void set_pairing_envelope(const std::string& pairing_id, nlohmann::json envelope);
  std::optional<nlohmann::json> pairing(const std::string& pairing_id) const;
  std::size_t pairing_deletes() const;
  // Answers to the reads of a pairing wait this long (0: none), and when
  // each read arrived, in order.
  void delay_pairing_reads(std::chrono::milliseconds delay);
  std::vector<std::chrono::steady_clock::time_point> pairing_read_arrivals() const;
  // Entries added to every pending-pairing list as they are (a service
  // answering with a broken entry).
  void add_pending_entry(nlohmann::json entry);

 private:
  struct Item {
    std::string collection, item_id;
    std::int64_t version = 0;
    std::optional<std::string> ciphertext;
    bool deleted = false;
  };
  struct Store {
    std::int64_t version = 0;
    std::map<std::string, Item> items;  // by item id
  };
  struct Link {
    std::string account, code, status = "pending", join_secret;
    nlohmann::json eph_pub, sealed;
    std::string session;
    bool expired = false;
  };
  struct Pairing {
    std::string account;
    nlohmann::json eph_pub, envelope;
    std::string created_at;
    bool expired = false;
  };
  std::int64_t put(Store& s, const std::string& collection, const std::string& item_id,
                   std::optional<std::string> ciphertext, bool deleted);

  DirectoryStandIn& dir_;
  mutable std::mutex mutex_;
  std::size_t page_size_ = 100;
  std::map<std::string, Store> stores_;
  std::size_t pulls_ = 0, pushes_ = 0;
  std::vector<std::size_t> push_sizes_;
  std::map<std::string, Link> links_;
  std::map<std::string, Pairing> pairings_;
  std::vector<nlohmann::json> extra_pending_;
  std::optional<std::string> next_pull_;
  std::size_t next_ = 1;
  bool throttle_resolve_ = false;
  std::optional<std::string> status_word_;
  std::chrono::milliseconds result_delay_{0};
  std::vector<std::chrono::steady_clock::time_point> result_arrivals_;
  std::size_t pairing_deletes_ = 0;
  std::chrono::milliseconds pairing_delay_{0};
  std::vector<std::chrono::steady_clock::time_point> pairing_arrivals_;
};

}  // namespace kelv::test
