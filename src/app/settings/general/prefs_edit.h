// The user's preference record as the settings pages change it: one edit
// at a time for the whole process (read, change, write), and the pure
// changes the notification pages make to it (the addresses without
// notifications, muted conversations lifted and put back) and the way the
// pages read it back (choice indexes).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "core/storage/db/cache_db.h"

namespace kelv::app::settings::general {

// The stored record. A record that is absent or not an object reads as an
// empty object; a failed read is an error, so that nothing computed from an
// empty record is ever written over the stored one.
core::Result<nlohmann::json> read_prefs(core::storage::CacheDb& db);

// Reads the record, hands it to `change` and writes it back through the
// preference command, holding the process-wide edit lock from the read to
// the end of the write. `change` returns false to write nothing. A write
// that succeeded calls `request_sync` (the settings synchronisation's
// wake-up). The result is the record as stored.
core::Result<nlohmann::json> edit_prefs(core::storage::CacheDb& db, const std::function<bool(nlohmann::json&)>& change,
                                        const std::function<void()>& request_sync);

// How an address is kept in "notifyOff": trimmed and lower-cased as the
// new-mail notices compare it (ASCII letters only, as they do).
std::string notify_off_entry(std::string_view address);
// "notifyOff": every entry equal to `address` goes, and the address is
// appended when notifications are turned off.
void set_address_notifications(nlohmann::json& prefs, const std::string& address, bool on);

// What an unmute removed, to put it back.
struct MuteUndo {
  std::vector<std::string> ids;
  std::vector<std::pair<std::string, nlohmann::json>> since;
  std::string date;
};
// Lifts the mute of `ids` and says what went.
MuteUndo lift_mutes(nlohmann::json& prefs, const std::vector<std::string>& ids);
// Puts back what `undo` removed: the identifiers missing from
// "mutedThreads" are appended in the record's order, and their times
// replace the stored ones.
void restore_mutes(nlohmann::json& prefs, const MuteUndo& undo);

// The values the pages read, derived from the record: the choice indexes
// and the flags with their defaults. `avatars` is kept in a setting of its
// own and given here.
nlohmann::json prefs_from_json(const nlohmann::json& prefs, bool avatars = true);

// What a trusted-domain field holds as a domain: trimmed, lower case,
// without leading "@", and of an address only what follows its last "@".
std::string normalize_domain_input(std::string_view text);
// The list edits below write their list back whether or not it changed,
// with its text items only: an edit that finds the domain already there,
// or the entry gone, is stored all the same.
// "trustedDomains": appended unless present or empty.
void add_trusted_domain(nlohmann::json& prefs, const std::string& domain);
// Every entry equal to `domain` goes.
void remove_trusted_domain(nlohmann::json& prefs, const std::string& domain);
// "blockedSenders": the normalised entry ("local@domain" or "@domain") is
// added unless present, and the whole list sorted in byte order.
void add_blocked_entry(nlohmann::json& prefs, const std::string& entry);
// Every entry equal to `entry` goes.
void unblock_sender(nlohmann::json& prefs, const std::string& entry);

}  // namespace kelv::app::settings::general
