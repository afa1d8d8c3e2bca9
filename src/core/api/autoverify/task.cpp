#include "core/api/autoverify/task.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/log_targets.h"
#include "core/api/directory/account_endpoints.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/protocol/mutf7.h"
#include "core/mail/mime/contents.h"
#include "base/text/header_text.h"
#include "core/state/app_state.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::api::autoverify {

namespace asio = boost::asio;
namespace imap = mail::imap;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kCommandTimeout{30000};
constexpr std::chrono::milliseconds kLogoutTimeout{5000};

auto logger() { return ::kelv::log::get(log_targets::kAutoverify); }

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(shim::clock().wall_now().time_since_epoch()).count();
}

bool is_folder_role(std::string_view raw_name, records::FolderRole role) {
  return mail::mime::folder_role_by_name(imap::display_mailbox_name(raw_name)) == role;
}

// A session and the folders it scans, ready for a pass.
struct OpenMailbox {
  imap::ImapClient session;
  ScanFolders folders;
};

asio::awaitable<Result<OpenMailbox>> open_mailbox(const AutoverifyTaskInputs& in) {
  Result<imap::SessionCredential> credential = fail(CoreError::message(""));
  // Two statements: g++ 12 miscompiles a conditional between co_awaits.
  if (in.credentials) credential = co_await in.credentials(in.account);
  else credential = co_await oauth::session_credentials(in.account);
  if (!credential) co_return fail(std::move(credential.error()));
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  imap::ImapTarget target = imap::imap_target_of(in.account);
  if (in.target) target = *in.target;
  auto client = co_await imap::connect_imap(std::move(target), *credential);
  if (!client) co_return fail(std::move(client.error()));
  auto listed = co_await client->list("", "*", kCommandTimeout);
  if (!listed) co_return fail(imap::imap_error_text(listed.error()));
  std::vector<imap::ListEntry> entries;
  for (auto& e : *listed) {
    if (e) entries.push_back(std::move(*e));
  }
  co_return OpenMailbox{std::move(*client), scan_folders_of(entries)};
}

// SELECT (read-write) then \Seen on the found mail; failures are ignored:
// the address is verified all the same.
asio::awaitable<void> mark_found_read(imap::ImapClient& session, const FoundCode& found) {
  auto selected = co_await session.select(found.folder, kCommandTimeout);
  if (!selected) co_return;
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  const std::string uid = std::to_string(found.uid);
  (void)co_await session.uid_store(uid, "+FLAGS", "(\\Seen)", kCommandTimeout);
}

}  // namespace

std::chrono::seconds autoverify_wait(std::int64_t age_seconds) { return age_seconds < 180 ? 5s : 20s; }

DirectoryRefusal classify_directory_refusal(const CoreError& e) {
  if (e.is(base::texts::CoreText::ApiDirectory_this_address_is_already_verified_sign)) return DirectoryRefusal::AlreadyVerified;
  if (e.is(base::texts::CoreText::ApiDirectory_incorrect_code_check_it_and_try)) return DirectoryRefusal::WrongCode;
  if (e.is(base::texts::CoreText::ApiDirectory_connection_to_the_directory_failed)) return DirectoryRefusal::Unreachable;
  return DirectoryRefusal::Other;
}

ScanFolders scan_folders_of(const std::vector<imap::ListEntry>& listed) {
  ScanFolders f;
  f.primary.push_back("INBOX");
  for (const auto& e : listed) {
    if (base::text::ascii_iequals(e.name, "INBOX") || e.has_attribute("\\Noselect")) continue;
    if (e.has_attribute("\\Junk") || e.has_attribute("\\All") || is_folder_role(e.name, records::FolderRole::Spam)) {
      f.primary.push_back(e.name);
    } else if (e.has_attribute("\\Sent") || e.has_attribute("\\Drafts") || e.has_attribute("\\Trash") ||
               is_folder_role(e.name, records::FolderRole::Sent) ||
               is_folder_role(e.name, records::FolderRole::Drafts) ||
               is_folder_role(e.name, records::FolderRole::Trash)) {
      continue;
    } else {
      f.secondary.push_back(e.name);
    }
  }
  return f;
}

namespace {

// What one pass leaves to the loop.
enum class PassEnd : std::uint8_t { Wait, Again, Done };

struct TaskState {
  std::optional<OpenMailbox> mailbox;
  std::optional<AutoVerifyOutcome> outcome;
};

// The directory's answer to a found code, the mail marked read on success.
asio::awaitable<PassEnd> submit_code(const AutoverifyTaskInputs& in, TaskState& st, imap::ImapClient& session,
                                     FoundCode code, storage::CacheDb* db) {
  const auto& request = in.job.request;
  std::string base = request.baseUrl, email = request.email, submitted = code.code;
  // The answer's content is not read: a 2xx status is the acceptance.
  auto answer = co_await directory::verify_address_request(std::move(base), std::move(email), std::move(submitted));
  DirectoryRefusal refusal = DirectoryRefusal::AlreadyVerified;
  if (!answer) refusal = classify_directory_refusal(answer.error());
  if (refusal == DirectoryRefusal::AlreadyVerified) {
    logger()->info("vérification auto de {} : adresse vérifiée", request.email);
    co_await mark_found_read(session, code);
    st.outcome = AutoVerifyOutcome{request.email, true, std::nullopt};
    co_return PassEnd::Done;
  }
  if (refusal == DirectoryRefusal::WrongCode) {
    logger()->info("vérification auto de {} : code refusé, on attend le suivant", request.email);
    std::lock_guard lock(in.job.tried->mutex);
    in.job.tried->codes.insert(code.code);
    if (db) {
      update_pending_tried(*db, in.key,
                           std::vector<std::string>(in.job.tried->codes.begin(), in.job.tried->codes.end()));
    }
    co_return PassEnd::Again;
  }
  if (refusal == DirectoryRefusal::Unreachable) co_return PassEnd::Wait;
  st.outcome = AutoVerifyOutcome{request.email, false, answer.error().text()};
  co_return PassEnd::Done;
}

asio::awaitable<PassEnd> one_pass(const AutoverifyTaskInputs& in, TaskState& st, std::int64_t now, bool full_pass,
                                  storage::CacheDb* db) {
  const auto& request = in.job.request;
  if (!st.mailbox) {
    auto opened = co_await open_mailbox(in);
    if (!opened) {
      logger()->warn("vérification auto de {} : boîte injoignable ({})", request.email, opened.error().text());
      co_return PassEnd::Wait;
    }
    st.mailbox.emplace(std::move(*opened));
  }
  OpenMailbox& mailbox = *st.mailbox;
  const VerificationRequest rules{request.email, request.sender, request.requestedAt, request.nonce};
  std::string host = in.target ? in.target->host : in.account.imapHost;
  auto found = co_await scan_autoverify_mails(mailbox.session, rules, in.job.tried, mailbox.folders, now, full_pass,
                                              std::move(host));
  if (!found) {
    logger()->warn("vérification auto de {} : lecture impossible ({})", request.email, found.error().text());
    st.mailbox.reset();
    co_return PassEnd::Wait;
  }
  auto& maybe_code = *found;
  if (!maybe_code) co_return PassEnd::Wait;
  FoundCode code = std::move(*maybe_code);
  logger()->info("vérification auto de {} : code trouvé dans {} ({})", request.email, code.folder,
                 code.date ? "objet ou corps" : "en-tête");
  auto end = co_await submit_code(in, st, mailbox.session, std::move(code), db);
  co_return end;
}

}  // namespace

nlohmann::ordered_json to_json(const AutoVerifyOutcome& outcome) {
  nlohmann::ordered_json j;
  j["email"] = outcome.email;
  j["verified"] = outcome.verified;
  j["error"] = outcome.error ? nlohmann::ordered_json(*outcome.error) : nlohmann::ordered_json(nullptr);
  return j;
}

asio::awaitable<void> run_autoverify(AutoverifyTaskInputs in) {
  using namespace asio::experimental::awaitable_operators;
  auto& app = in.handle.state<state::AppState>();
  auto db_handle = state::database_handle(app);
  storage::CacheDb* db = db_handle ? db_handle->get() : nullptr;
  const std::int64_t requested_at = in.job.request.requestedAt;
  TaskState st;
  std::uint32_t pass = 0;

  for (;;) {
    const std::int64_t now = unix_now();
    if (now - requested_at > kAutoverifyLifetime || in.token.fired()) {
      logger()->info("vérification auto de {} : abandon (expirée ou remplacée)", in.job.request.email);
      break;
    }
    const PassEnd end = co_await one_pass(in, st, now, pass % 6 == 0, db);
    if (end == PassEnd::Done) break;
    if (end == PassEnd::Again) continue;
    ++pass;
    const auto wait = autoverify_wait(now - requested_at);
    (void)co_await (shim::clock().sleep_for(wait) || in.token.wait());
  }

  if (st.mailbox) (void)co_await st.mailbox->session.logout(kLogoutTimeout);
  if (st.outcome) (void)in.handle.emit("kelvpass:auto_verify", to_json(*st.outcome));
  if (release_autoverify_entry(in.key, in.task_number) && db) remove_pending(*db, in.key);
}

StartAutoverify autoverify_starter(shim::AppHandle handle) {
  return [handle](records::Account account, AutoverifyJob job, shim::CancelToken token, std::uint64_t task_number,
                  std::string key) {
    AutoverifyTaskInputs in;
    in.handle = handle;
    in.account = std::move(account);
    in.job = std::move(job);
    in.token = std::move(token);
    in.task_number = task_number;
    in.key = std::move(key);
    shim::spawn_detached([in = std::move(in)]() mutable { return run_autoverify(std::move(in)); });
  };
}

directory::RegisterAutoverify autoverify_registrar(shim::AppHandle handle, std::shared_ptr<storage::CacheDb> db) {
  return [handle, db](const std::string& base_url, const std::string& email, const std::optional<std::string>& sender,
                      std::int64_t requested_at, const std::string& nonce) {
    if (!sender) return false;
    return register_autoverify_request(*db, base_url, email, *sender, requested_at, nonce, autoverify_starter(handle));
  };
}

}  // namespace kelv::core::api::autoverify
