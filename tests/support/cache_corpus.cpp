/*
 * Builds a mail corpus by drawing all its variety from one seeded generator, conversation after
 * conversation, until the asked number of messages is reached. Each draw moves the generator on,
 * so adding, dropping or reordering one changes everything generated after it for the same seed.
 * Messages go in through `add`, which numbers them per folder and tags them with the conversation
 * that a grouping is expected to find.
 */
#include "support/cache_corpus.h"

#include <map>

namespace kelv::test::cache {
namespace {

// splitmix64: the same numbers on every platform and library.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // `n` must not be zero. The result lies in 0 to n - 1.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

constexpr const char* kFolders[] = {"INBOX", "Archive", "Sent"};
constexpr const char* kWords[] = {"budget", "meeting", "release", "invoice", "holiday", "report",
                                  "review", "party",   "travel",  "update",  "contract", "lunch"};

}  // namespace

Corpus make_corpus(std::size_t count, std::uint64_t seed) {
  Corpus c;
  Rng rng{seed};
  std::map<std::string, std::uint32_t> next_uid;
  const std::int64_t base = 1700000000;
  std::uint32_t conv = 0;
  // Takes the item by value, so a caller can add the same message to a second folder, where it
  // gets that folder's next uid. Uids start at 1 in each folder.
  auto add = [&](std::string folder, core::records::MailListItem item, std::uint32_t conversation) {
    item.uid = ++next_uid[folder];
    item.folder = folder;
    c.messages.push_back({std::move(folder), std::move(item), conversation});
  };

  while (c.messages.size() < count) {
    const std::uint32_t t = conv++;
    const std::string subject = std::string("Topic ") + std::to_string(t) + " " + kWords[rng.below(12)];
    const std::uint32_t size = 1 + rng.below(8);
    const std::uint32_t shape = rng.below(20);
    // Conversations start 600 seconds apart plus up to 3599, so neighbours overlap in time: number
    // 2 starts between base + 1200 and base + 4799.
    std::int64_t at = base + static_cast<std::int64_t>(t) * 600 + rng.below(3600);
    // Message-IDs of the conversation so far, oldest first.
    std::vector<std::string> ids;
    const std::string phantom = "root-" + std::to_string(t) + "@lost.test";
    // The count is tested here too, so the last conversation may be cut short rather than
    // overshoot.
    for (std::uint32_t i = 0; i < size && c.messages.size() < count; ++i) {
      core::records::MailListItem m;
      const std::string id = "m" + std::to_string(t) + "." + std::to_string(i) + "@corpus.test";
      m.messageId = "<" + id + ">";
      m.fromAddr = "user" + std::to_string(rng.below(500)) + "@example.test";
      m.fromName = "User " + std::to_string(rng.below(500));
      m.snippet = "snippet " + std::to_string(t);
      m.receivedAt = at;
      m.seen = rng.below(3) != 0;
      std::string folder = kFolders[rng.below(3)];
      if (i == 0) {
        m.subject = subject;
        if (shape == 1) m.references = {"<" + phantom + ">"};  // root never arrives
        // Limited to conversations of one message, since a reply would otherwise cite an ID that
        // no message carries.
        if (shape == 2 && size == 1) m.messageId.reset();      // no Message-ID at all
      } else {
        m.subject = "Re: " + subject;
        const std::uint32_t link = rng.below(10);
        if (shape == 1) {
          m.references = {"<" + phantom + ">", "<" + ids.back() + ">"};
        } else if (link == 0 && i >= 1) {
          // No reference headers: joined by subject to the message before.
          m.inReplyTo.reset();
        } else if (link == 1) {
          // References with an unknown first entry, the parent last.
          m.references = {"<gone-" + std::to_string(t) + "@lost.test>", "<" + ids.back() + ">"};
        } else {
          m.inReplyTo = "<" + ids.back() + ">";
          std::vector<std::string> refs;
          for (const auto& r : ids) refs.push_back("<" + r + ">");
          // Keeps the five nearest ancestors: the eighth message lists m.2 to m.6 and no longer
          // names the root.
          if (refs.size() > 5) refs.erase(refs.begin(), refs.end() - 5);
          m.references = refs;
        }
      }
      ids.push_back(id);
      add(folder, m, t);
      // Sometimes the same message also sits in the archive.
      if (c.messages.size() < count && folder == "INBOX" && rng.below(15) == 0 && m.messageId) add("Archive", m, t);
      at += 60 + rng.below(7200);
    }
    // A reply without headers far too late to join anything: alone.
    if (shape == 3 && c.messages.size() < count) {
      core::records::MailListItem late;
      late.messageId = "<late" + std::to_string(t) + "@corpus.test>";
      late.subject = "Re: " + subject;
      late.fromAddr = "late@example.test";
      // 604801 seconds past `at`, one more than seven days, and `at` itself is already beyond the
      // last message.
      late.receivedAt = at + 345601 + 86400 * 3;
      // Takes a conversation number of its own despite the shared subject, so the next topic skips
      // one: after topic 3 with its late reply as 4 comes topic 5.
      add("INBOX", late, conv++);
    }
  }
  return c;
}

}  // namespace kelv::test::cache
