// One short IMAP session of its own for the list tasks: INBOX selected, one
// UID FETCH of the given items for those messages, logged out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/error.h"
#include "core/mail/imap/protocol/connect.h"
#include "core/mail/imap/protocol/fetch_item.h"
#include "core/records/account.h"

namespace kelv::core::lists {

boost::asio::awaitable<Result<std::vector<mail::imap::FetchItem>>> fetch_inbox_items(
    const records::Account& account, const mail::imap::SessionCredential& credential,
    std::vector<std::uint32_t> uids, std::string items, mail::imap::ConnectOptions options = {});

}  // namespace kelv::core::lists
