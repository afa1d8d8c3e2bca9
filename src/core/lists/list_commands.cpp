/*
 * Recognises subscribe and unsubscribe requests in mail subjects and forwards them to the lists
 * service. process_list_mail_commands drives the work: it takes the lists whose command address is
 * this account's, parses the subjects, asks for authentication results for the commands found,
 * then posts each one that is authenticated and resolves to a list. The UID mark is written last,
 * and the returns before that leave it as it was. The addresses come from a process-wide cache
 * whose mutex is released before any co_await.
 */
#include "core/lists/list_commands.h"

#include <mutex>

#include "core/collections/command_lists.h"
#include "core/lists/inbox_fetch.h"
#include "core/mail/mime/meta.h"
#include "core/mail/auth/auth_results.h"
#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "core/records/record_helpers.h"
#include "base/text/small_text.h"
#include "base/text/unicode.h"
#include "base/text/values.h"
#include "core/records/events.h"
#include "core/storage/db/settings.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::lists {

namespace {


// Subjects are compared after lower-casing and accent folding, so entries in both tables must be
// lower case and without accents, or they can never match.
constexpr std::string_view kSubscribeWords[] = {"inscrire", "inscription", "abonnement", "subscribe",
                                                "anmelden", "anmeldung",   "abonnieren"};
constexpr std::string_view kUnsubscribeWords[] = {"desinscrire", "desinscription", "desabonner", "desabonnement",
                                                  "unsubscribe", "abmelden",       "abmeldung",  "abbestellen"};
constexpr auto kCacheLife = std::chrono::seconds(600);
constexpr std::size_t kNameChars = 120;

// An empty fetched_at means that no fetch has succeeded since the start or the last clear. A
// fetched but empty list is different: it is cached for the full ten minutes as well.
struct Cache {
  std::mutex lock;
  std::optional<shim::Clock::Instant> fetched_at;
  std::vector<ListCommandAddress> lists;
};

Cache& cache() {
  static Cache c;
  return c;
}

// Split at any Unicode white space: mail programs put no-break and wide
// spaces between words too.
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (char32_t cp : base::text::code_points(s)) {
    if (base::text::is_white_space(cp)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      base::text::append_utf8(cur, cp);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// CR and LF become spaces, trimmed, the first 120 characters.
std::optional<std::string> sender_name(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string flat = *name;
  for (char& c : flat) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const std::string trimmed(base::text::trim_unicode_space(flat));
  if (trimmed.empty()) return std::nullopt;
  std::string out;
  std::size_t n = 0;
  for (char32_t cp : base::text::code_points(trimmed)) {
    // Counts code points, not bytes, so the cut at 120 never splits a UTF-8 sequence.
    if (n++ == kNameChars) break;
    base::text::append_utf8(out, cp);
  }
  return out;
}

}  // namespace

std::string_view list_action_name(ListAction a) {
  return a == ListAction::Subscribe ? "subscribe" : "unsubscribe";
}

// "Désinscription Chorale" becomes "desinscription chorale", which gives Unsubscribe with the list
// "chorale". "Re: inscription" also has two words, but "re:" is no command word, so the subject is
// refused. Three words or more are refused before any lookup.
std::optional<ListCommand> parse_list_command(std::string_view subject) {
  const auto text = base::text::fold_french_accents(base::text::lower_full(base::text::trim_unicode_space(subject)));
  auto words = words_of(text);
  if (words.empty() || words.size() > 2) return std::nullopt;
  ListCommand cmd;
  bool known = false;
  // The comma expression sets the action and yields true; once known is true, the short circuit
  // skips the remaining comparisons.
  for (auto w : kSubscribeWords) known = known || (w == words[0] && (cmd.action = ListAction::Subscribe, true));
  for (auto w : kUnsubscribeWords) known = known || (w == words[0] && (cmd.action = ListAction::Unsubscribe, true));
  if (!known) return std::nullopt;
  if (words.size() == 2) cmd.list = words[1];
  return cmd;
}

std::optional<ListCommandAddress> find_list_for_command(const std::vector<ListCommandAddress>& lists,
                                                        const std::optional<std::string>& designation) {
  // A command that names no list is accepted only when there is exactly one to choose from; with
  // two or more nothing is guessed.
  if (!designation) {
    if (lists.size() == 1) return lists.front();
    return std::nullopt;
  }
  for (const auto& l : lists) {
    // The designation comes from parse_list_command lower-cased and without accents, and is
    // matched whole against the slug, not the display name.
    if (l.slug == *designation) return l;
  }
  return std::nullopt;
}


void list_command_cache_clear() {
  auto& c = cache();
  std::lock_guard g(c.lock);
  c.fetched_at.reset();
  c.lists.clear();
}

boost::asio::awaitable<std::vector<ListCommandAddress>> list_command_addresses(
    const std::function<Result<ListsSession>()>& lists) {
  auto& c = cache();
  {
    std::lock_guard g(c.lock);
    // An entry 599 seconds old is served from the cache, one of 600 is not. The lock ends with
    // this block because a service call follows; two callers may therefore both fetch, and the one
    // that finishes last sets the entry.
    if (c.fetched_at && shim::clock().now() - *c.fetched_at < kCacheLife) co_return c.lists;
  }
  auto session = lists();
  if (!session) co_return std::vector<ListCommandAddress>{};
  auto answer = co_await list_user_lists(*session);
  if (!answer) {
    kelv::log::get("lists")->warn("adresses de commande des listes illisibles : {}", answer.error().text());
    std::lock_guard g(c.lock);
    // After a failed fetch the cached addresses are returned whatever their age, and fetched_at
    // stays unchanged so that the next call tries again.
    co_return c.lists;
  }
  std::vector<ListCommandAddress> out;
  for (auto& list : collections::lists_from_service(*answer))
    out.push_back({std::move(list.id), std::move(list.slug), std::move(list.name), std::move(list.command_address)});
  std::lock_guard g(c.lock);
  c.fetched_at = shim::clock().now();
  c.lists = out;
  co_return out;
}

boost::asio::awaitable<void> process_list_mail_commands(ListCommandEnv env,
                                                        std::vector<records::MailListItem> messages,
                                                        std::uint32_t mark) {
  auto log = kelv::log::get("lists");
  const auto own = base::text::ascii_lower(env.account.email);
  // The lists whose commands arrive at this account's address.
  auto listed = co_await list_command_addresses(env.lists);
  std::vector<ListCommandAddress> mine = collections::lists_for_address(
      std::move(listed), own, [](const ListCommandAddress& l) -> const std::string& { return l.commandAddress; });
  if (mine.empty()) co_return;

  // Commands first, so that only their senders' results are asked for.
  struct Pending {
    // Points into messages, which this coroutine owns and does not modify, so it stays valid
    // across the awaits.
    const records::MailListItem* item;
    std::string from;
    ListCommand command;
  };
  std::vector<Pending> pending;
  std::vector<std::uint32_t> uids;
  for (const auto& m : messages) {
    // Mail from the account's own address is passed over, so a message the user sends to himself
    // does not act as a command.
    if (!m.fromAddr || !m.subject || base::text::ascii_lower(*m.fromAddr) == own) continue;
    auto cmd = parse_list_command(*m.subject);
    if (!cmd) continue;
    pending.push_back({&m, *m.fromAddr, std::move(*cmd)});
    uids.push_back(m.uid);
  }
  std::map<std::uint32_t, records::AuthResults> auth;
  // Without a command no results are requested, but the function still goes on to store the mark,
  // so these messages count as handled.
  if (!pending.empty()) {
    auto got = co_await env.auth_of(uids);
    if (!got) {
      // Nothing is marked as handled: the next catch-up tries again.
      log->warn("commandes par mail sur {} non vérifiées : {}", env.account.email, got.error().text());
      co_return;
    }
    auth = std::move(*got);
  }

  for (const auto& p : pending) {
    const auto& m = *p.item;
    auto a = auth.find(m.uid);
    // A message missing from the map is treated like one that failed the check: inbox_auth_results
    // leaves out those without a usable header.
    if (a == auth.end() || !records::dmarc_aligned(a->second, p.from)) {
      log->info("commande par mail sur {} ignorée : expéditeur non authentifié", env.account.email);
      continue;
    }
    auto list = find_list_for_command(mine, p.command.list);
    if (!list) {
      log->info("commande par mail sans liste désignée sur {}", env.account.email);
      continue;
    }
    std::string result;
    auto send = [&]() -> boost::asio::awaitable<Result<nlohmann::json>> {
      // The session, the path and the call can each fail; returning them all as one Result lets a
      // single branch below log the error and report it in the event.
      auto session = env.lists();
      if (!session) co_return fail(std::move(session.error()));
      auto path = lists_path({{list->id}, {"mail-command", true}});
      if (!path) co_return fail(std::move(path.error()));
      const auto name = sender_name(m.fromName);
      ListsRequest request;
      request.method = "POST";
      request.path = *path;
      request.body = nlohmann::json{{"action", list_action_name(p.command.action)},
                                    {"email", p.from},
                                    {"name", name ? nlohmann::json(*name) : nlohmann::json(nullptr)},
                                    {"messageId", m.messageId ? nlohmann::json(*m.messageId) : nlohmann::json(nullptr)}};
      co_return co_await lists_service_call(*session, std::move(request));
    };
    auto answer = co_await send();
    if (answer) {
      result = records::list_command_result(std::nullopt, *answer);
    } else {
      log->warn("commande par mail pour la liste {} non transmise : {}", list->slug, answer.error().text());
      result = records::list_command_result(answer.error().text(), nullptr);
    }
    if (env.emit) {
      env.emit({list->name, std::string(list_action_name(p.command.action)), records::list_command_email(p.from),
                result});
    }
  }
  // Stored once for the whole batch, whatever the outcome of each command; a failed write is only
  // logged.
  if (auto stored = storage::kv_setting_set(*env.db, format_display_to_string(env.account.id), std::to_string(mark));
      !stored) {
    log->warn("dernier message traité non retenu : {}", stored.error().text());
  }
}

boost::asio::awaitable<Result<std::map<std::uint32_t, records::AuthResults>>> inbox_auth_results(
    const records::Account& account, const mail::imap::SessionCredential& credential, std::vector<std::uint32_t> uids,
    mail::imap::ConnectOptions options) {
  auto items = co_await fetch_inbox_items(account, credential, std::move(uids),
                                          "(UID BODY.PEEK[HEADER.FIELDS (AUTHENTICATION-RESULTS)])", options);
  if (!items) co_return fail(std::move(items.error()));
  std::map<std::uint32_t, records::AuthResults> out;
  for (const auto& item : *items) {
    const std::string* headers = item.header_section();
    if (!item.uid || !headers) continue;
    const auto value = base::text::header_value(*headers, "Authentication-Results");
    if (value.empty()) continue;
    auto record = mail::mime::auth_results_record(value);
    // Several mail servers can add this header on the way, so a record is kept only when its
    // authserv-id matches the provider of the account's IMAP host.
    if (record && mail::auth::same_provider(record->authservId, account.imapHost)) {
      out.emplace(*item.uid, std::move(*record));
    }
  }
  co_return out;
}

}  // namespace kelv::core::lists
