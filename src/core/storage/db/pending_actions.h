// The durable queue of message actions that could not reach the server:
// one row per read mark, flag, move or deletion, kept in the order the user
// took them until they are carried out or refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {

// What one queued action does: "seen" and "flagged" set or clear their mark
// (`value`), "move" goes to `target`, "delete" removes the message for good.
struct PendingAction {
  std::int64_t id = 0;  // the queue's order
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  std::string kind;
  bool value = false;
  std::string target;
  std::int64_t queued_at = 0;  // seconds since the epoch
  bool operator==(const PendingAction&) const = default;
};

// Whether `kind` is one of the four the queue knows.
bool pending_kind_known(std::string_view kind);

// Creates the queue's table when it is missing (run with the migrations).
Result<void> pending_actions_table_create(Connection& c);

// Appends an action; its id (the queue's order) comes back.
Result<std::int64_t> pending_action_add(CacheDb& db, const PendingAction& action);
// The account's actions, oldest first (every account's when empty).
Result<std::vector<PendingAction>> pending_actions_list(CacheDb& db, std::string_view account_id = {});
Result<void> pending_action_remove(CacheDb& db, std::int64_t id);
// How many actions the account has waiting.
Result<std::int64_t> pending_action_count(CacheDb& db, std::string_view account_id);

// A move's copy the target folder already holds, by the server's COPYUID:
// kept from the moment the copy exists until the move is over, so that a
// move tried again after a lost link finds the copy and does not make a
// second one.
struct MoveCopy {
  std::uint32_t uidvalidity = 0;  // the target folder's
  std::uint32_t uid = 0;          // the copy's UID there
  bool operator==(const MoveCopy&) const = default;
};
Result<void> move_copy_remember(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                                std::string_view target, MoveCopy copy);
Result<std::optional<MoveCopy>> move_copy_find(CacheDb& db, std::string_view account_id, std::string_view folder,
                                               std::uint32_t uid, std::string_view target);

// A move about to be sent: the target folder's UIDVALIDITY and UIDNEXT
// read just before the COPY or MOVE went out, kept until the move is over.
// A copy the server made for it has a UID at or above `uid_next` while the
// folder keeps that UIDVALIDITY; a move with no such row was never sent, so
// a replay of it copies without looking for an earlier copy.
struct MoveAttempt {
  std::uint32_t uidvalidity = 0;
  std::uint32_t uid_next = 0;
  bool operator==(const MoveAttempt&) const = default;
};
Result<void> move_attempt_remember(CacheDb& db, std::string_view account_id, std::string_view folder,
                                   std::uint32_t uid, std::string_view target, MoveAttempt attempt);
Result<std::optional<MoveAttempt>> move_attempt_find(CacheDb& db, std::string_view account_id,
                                                     std::string_view folder, std::uint32_t uid,
                                                     std::string_view target);

// Forgets both what a move remembered of its copy and of its attempt.
Result<void> move_copy_forget(CacheDb& db, std::string_view account_id, std::string_view folder, std::uint32_t uid,
                              std::string_view target);

}  // namespace kelv::core::storage
