// A deterministic corpus of message summaries for the message cache: one
// account, conversations of 1 to 8 messages spread over three folders,
// with the linking cases real mail shows (In-Reply-To chains, References
// whose root is missing, replies with no reference headers joined by
// subject, late replies that must stay apart, messages without Message-ID,
// the same message in two folders). Each message carries the number of
// the conversation it belongs to, so a grouping can be checked against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/message.h"

namespace kelv::test::cache {

struct CorpusMessage {
  std::string folder;
  core::records::MailListItem item;
  // Messages with the same number belong to one conversation.
  std::uint32_t conversation = 0;
};

struct Corpus {
  std::string account_id = "acc";
  std::vector<CorpusMessage> messages;
};

// `count` messages from `seed`; the same arguments always give the same
// corpus.
Corpus make_corpus(std::size_t count, std::uint64_t seed);

}  // namespace kelv::test::cache
