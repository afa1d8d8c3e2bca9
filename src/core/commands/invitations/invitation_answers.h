// Answering a received invitation, and what the invitation views show: who
// answered what, the user's own answer, and the earlier version of an
// updated invitation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/commands/send/send_email.h"
#include "base/error.h"
#include "core/records/calendar.h"
#include "core/records/outcomes.h"
#include "core/storage/features/reaction_views.h"

namespace kelv::core::state {
struct AppState;
}

namespace kelv::core::commands::invitations {

// Sends the user's answer ("ACCEPTED", "DECLINED", "TENTATIVE", any case)
// to the organizer of the invitation in that message, then records it with
// the sequence number and times of the version answered (one answer per
// event, the latest). Once the reply has left, a failure to
// record the answer is logged and the send still counts as done.
boost::asio::awaitable<Result<records::SentCopyOutcome>> answer_invitation(const state::AppState& app,
                                                                           std::string account_id,
                                                                           std::string folder, std::uint32_t uid,
                                                                           std::string answer,
                                                                           send::SendOptions options = {});

struct PreviousVersion {
  std::uint32_t sequence = 0;
  std::optional<records::CalTime> start;
  std::optional<records::CalTime> end;
  bool operator==(const PreviousVersion&) const = default;
};

struct InvitationReplies {
  std::vector<storage::AttendeeAnswer> replies;
  std::optional<std::string> mine;
  // The newest stored request older than the one shown.
  std::optional<PreviousVersion> previous;
  // The version the user's recorded answer was given to.
  std::optional<PreviousVersion> answered;
};

struct ShownInvitation {
  std::string folder;
  std::uint32_t uid = 0;
};

// Reads pending invitation answers first (a failure there is logged and
// what is stored is returned).
boost::asio::awaitable<Result<InvitationReplies>> invitation_replies(const state::AppState& app,
                                                                     std::string account_id, std::string event_uid,
                                                                     std::optional<ShownInvitation> shown,
                                                                     send::SendOptions options = {});

}  // namespace kelv::core::commands::invitations
