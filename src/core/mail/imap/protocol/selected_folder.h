// What a session's holder knows of the folder it has selected: enough to
// address its messages by sequence number while the server reports changes
// to it, and to tell when those reports leave the count unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/mail/imap/protocol/client.h"

namespace kelv::core::mail::imap {

// The folder a session has selected, as far as its holder must know it to
// address messages by sequence number: the message count, kept current
// from the server's EXISTS and EXPUNGE answers, and the UIDVALIDITY the
// SELECT reported. What else the SELECT said (UIDNEXT, UNSEEN, flags,
// mod-sequences) is not carried: a holder that needs it selects anew.
struct SelectedFolder {
  std::string name;
  std::uint32_t exists = 0;
  std::optional<std::uint32_t> uid_validity;
  // The client's count of unsolicited answers lost to its sink's bound when
  // the count above was last brought up to date: any lost since, and the
  // count can no longer be trusted.
  std::size_t dropped = 0;
};

// The folder as a SELECT of `client` just reported it. The unsolicited
// answers the client still holds came before it (about whatever was
// selected then): they are dropped, so that only later ones count.
SelectedFolder selected_folder(std::string name, const MailboxInfo& info, ImapClient& client);

// Brings `folder` up to date with the unsolicited answers the server gave
// since (oldest first): EXISTS sets the count, each EXPUNGE lowers it. False
// when they leave it unknown: a VANISHED (counted in UIDs, not numbers), a
// different UIDVALIDITY, or answers lost to the sink's bound.
bool follow_selected(SelectedFolder& folder, const std::deque<Untagged>& answers, std::size_t dropped_now);

}  // namespace kelv::core::mail::imap
