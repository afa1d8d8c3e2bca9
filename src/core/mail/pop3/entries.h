// A POP3 UIDL listing and the two selections a mailbox fetch makes of it:
// the messages not stored yet (in the server's order) and the ids still
// listed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::core::mail::pop3 {

struct Pop3Entry {
  std::uint32_t number = 0;  // the message number of this session
  std::string uidl;          // the server's unique id of the message
  bool operator==(const Pop3Entry&) const = default;
};

// One listing line without its line end: white-space separated pieces, the
// first an unsigned 32-bit decimal number (one leading "+" allowed), the
// second the unique id; further pieces are ignored. Nothing otherwise.
std::optional<Pop3Entry> parse_uidl_line(std::string_view line);

// Entries whose unique id is not a key of `stored` (any map keyed by the
// id), in the order of the listing: a fetch that stops after some of them
// leaves the rest, later in the listing, to the next one.
template <class Map>
std::vector<std::reference_wrapper<const Pop3Entry>> new_pop3_entries(const std::vector<Pop3Entry>& listing,
                                                                      const Map& stored) {
  std::vector<std::reference_wrapper<const Pop3Entry>> out;
  for (const auto& entry : listing)
    if (!stored.contains(entry.uidl)) out.push_back(std::cref(entry));
  return out;
}

// Adds to `out` every listed unique id that is not in `except`.
std::set<std::string>& listed_uids_except(const std::vector<Pop3Entry>& listing, const std::set<std::string>& except,
                                          std::set<std::string>& out KELV_LIFETIMEBOUND);

}  // namespace kelv::core::mail::pop3
