/*
 * Holds the SQL that lays out the cache database and runs the part of it that needs no migration.
 * `schema_create` first sets up the connection and the journal mode, then creates the tables of
 * eight batches in one transaction. The search and conversation-name batches are only handed out
 * as text, because they build on `emails_cache` and the search batch names columns that its base
 * definition lacks. The full-text settings are applied separately, once the search tables exist.
 * The statements create only what is missing, so running them on a finished file changes nothing.
 */
#include "core/storage/db/schema.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <utility>

#include "core/storage/db/sqlite.h"

namespace kelv::core::storage {
namespace {

// Settings of the connection and the file; the journal mode cannot change
// inside a transaction.
constexpr std::string_view kConnection = R"SQL(
PRAGMA foreign_keys = ON;
PRAGMA journal_mode = WAL;
)SQL";

// IF NOT EXISTS leaves a table that is already there as it stands: a column added to a definition
// here reaches new files only, and older ones need a migration too. The tables that reference
// `accounts` lose their rows with the account, which works only while `foreign_keys` is on for the
// connection. A message is unique both by its text `id` and by account, folder and UID, so one UID
// may occur in two folders but not twice in one.
constexpr std::string_view kBase = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  display_name TEXT,
  imap_host TEXT NOT NULL,
  imap_port INTEGER NOT NULL,
  imap_security TEXT NOT NULL,
  smtp_host TEXT NOT NULL,
  smtp_port INTEGER NOT NULL,
  smtp_security TEXT NOT NULL,
  color TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS folders_cache (
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  json TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS emails_cache (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder TEXT NOT NULL,
  uid INTEGER NOT NULL,
  message_id TEXT,
  from_addr TEXT,
  from_name TEXT,
  subject TEXT,
  snippet TEXT,
  received_at INTEGER,
  seen INTEGER NOT NULL DEFAULT 0,
  flagged INTEGER NOT NULL DEFAULT 0,
  UNIQUE(account_id, folder, uid)
);
CREATE INDEX IF NOT EXISTS idx_emails_folder ON emails_cache(account_id, folder, received_at DESC);
-- The list's pages in their whole order (date, then UID): a page deep in a
-- folder skips its offset by reading this index alone, where the one above
-- leaves the UID order to a sort of every row up to the page, each read
-- whole with its bodies (bench_cache_indexes, 100,000 messages: a page
-- half-way down 1.2 ms with it, 33 ms without).
CREATE INDEX IF NOT EXISTS idx_emails_folder_page ON emails_cache(account_id, folder, received_at DESC, uid DESC);
CREATE TABLE IF NOT EXISTS send_queue (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  payload TEXT NOT NULL,
  retry_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS signatures (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  body TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_signatures_account ON signatures(account_id);
CREATE TABLE IF NOT EXISTS pop3_uidl (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  uidl TEXT NOT NULL,
  uid INTEGER NOT NULL,
  fetched_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, uidl)
);
-- The next local number of a POP3 message reads the largest one here.
CREATE INDEX IF NOT EXISTS idx_pop3_uidl_uid ON pop3_uidl(account_id, uid);
CREATE TABLE IF NOT EXISTS local_messages (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder TEXT NOT NULL,
  uid INTEGER NOT NULL,
  raw BLOB NOT NULL,
  PRIMARY KEY (account_id, folder, uid)
);
CREATE TABLE IF NOT EXISTS local_uid_seq (
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder TEXT NOT NULL,
  last_uid INTEGER NOT NULL,
  PRIMARY KEY (account_id, folder)
);
CREATE TABLE IF NOT EXISTS avatar_cache (
  email TEXT PRIMARY KEY,
  mime TEXT,
  bytes BLOB,
  fetched_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS image_cache (
  url_hash TEXT PRIMARY KEY,
  url TEXT NOT NULL,
  mime TEXT NOT NULL,
  bytes BLOB NOT NULL,
  size INTEGER NOT NULL,
  fetched_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS kvpf_identities (
  fingerprint TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  created_at TEXT NOT NULL,
  x25519_secret BLOB NOT NULL,
  mlkem_seed BLOB NOT NULL,
  ed25519_seed BLOB NOT NULL,
  mldsa_seed BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS img_tokens (
  token TEXT PRIMARY KEY,
  week_start INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS kvpf_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL";

// One row per address, shared by all accounts as there is no account column. The key compares text
// byte by byte, so the same address in two letter cases would make two rows.
constexpr std::string_view kContacts = R"SQL(
CREATE TABLE IF NOT EXISTS contacts (
  email TEXT PRIMARY KEY,
  name TEXT,
  book_name TEXT,
  books TEXT NOT NULL DEFAULT '',
  sent INTEGER NOT NULL DEFAULT 0,
  received INTEGER NOT NULL DEFAULT 0,
  last_at INTEGER,
  hidden INTEGER NOT NULL DEFAULT 0,
  search TEXT NOT NULL DEFAULT ''
);
)SQL";

// `newsletter_done` has one row per job and subscriber, which tells who has been dealt with when a
// job is taken up again. `newsletter_copies` leads from the message id of one sent copy back to
// its list and subscriber. None of these tables references `accounts`, so deleting an account does
// not cascade to them; the same holds for the batches from here to `kSmime`.
constexpr std::string_view kNewsletter = R"SQL(
CREATE TABLE IF NOT EXISTS newsletter_jobs (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL,
  list_id TEXT NOT NULL,
  list_name TEXT NOT NULL,
  subject TEXT NOT NULL,
  body_text TEXT NOT NULL,
  status TEXT NOT NULL,
  total INTEGER NOT NULL DEFAULT 0,
  sent INTEGER NOT NULL DEFAULT 0,
  failed INTEGER NOT NULL DEFAULT 0,
  error TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS newsletter_done (
  job_id TEXT NOT NULL,
  subscriber_id TEXT NOT NULL,
  ok INTEGER NOT NULL,
  PRIMARY KEY (job_id, subscriber_id)
);
CREATE TABLE IF NOT EXISTS newsletter_copies (
  account_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  list_id TEXT NOT NULL,
  subscriber_id TEXT NOT NULL,
  email TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, message_id)
);
)SQL";

// A request is one row per message with its recipients in a single text, while the receipts have
// one row per recipient. A message sent to three people can thus have one row in the first table
// and up to three in the second.
constexpr std::string_view kReceipts = R"SQL(
CREATE TABLE IF NOT EXISTS receipts_requested (
  account_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  recipients TEXT NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY (account_id, message_id)
);
CREATE TABLE IF NOT EXISTS read_receipts (
  account_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  recipient TEXT NOT NULL,
  disposition TEXT NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY (account_id, message_id, recipient)
);
)SQL";

// A report is kept per message and recipient, so a later one for the same pair has to update or
// replace the row. `delivery_notices` is keyed by the notice itself and points to the original
// message, which lets several notices lead to one message.
constexpr std::string_view kDelivery = R"SQL(
CREATE TABLE IF NOT EXISTS delivery_reports (
  account_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  recipient TEXT NOT NULL,
  action TEXT NOT NULL,
  status TEXT NOT NULL,
  diagnostic TEXT,
  at INTEGER NOT NULL,
  PRIMARY KEY (account_id, message_id, recipient)
);
CREATE TABLE IF NOT EXISTS delivery_notices (
  account_id TEXT NOT NULL,
  notice_id TEXT NOT NULL,
  original_id TEXT NOT NULL,
  PRIMARY KEY (account_id, notice_id)
);
)SQL";

// One draft per account and key: saving again under the same key has to overwrite the row, since a
// plain second insert breaks the primary key.
constexpr std::string_view kReplyDrafts = R"SQL(
CREATE TABLE IF NOT EXISTS reply_drafts (
  account_id TEXT NOT NULL,
  key TEXT NOT NULL,
  data TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, key)
);
)SQL";

// `mail_extras` uses the same account, folder and UID as `emails_cache` but no foreign key, so
// deleting a message row does not remove its extras by itself. The two indexes find rows by
// calendar event and by the message a reaction is aimed at. The other three tables allow one row
// per target or event: a second reaction to the same message takes the place of the first or is
// refused by the key.
constexpr std::string_view kExtras = R"SQL(
CREATE TABLE IF NOT EXISTS mail_extras (
  account_id TEXT NOT NULL,
  folder TEXT NOT NULL,
  uid INTEGER NOT NULL,
  message_id TEXT,
  calendar TEXT,
  method TEXT,
  event_uid TEXT,
  reaction TEXT,
  target_id TEXT,
  kind TEXT,
  PRIMARY KEY (account_id, folder, uid)
);
CREATE INDEX IF NOT EXISTS idx_mail_extras_event ON mail_extras(account_id, event_uid);
CREATE INDEX IF NOT EXISTS idx_mail_extras_target ON mail_extras(account_id, target_id);
CREATE TABLE IF NOT EXISTS reactions_sent (
  account_id TEXT NOT NULL,
  target_id TEXT NOT NULL,
  emoji TEXT NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY (account_id, target_id)
);
CREATE TABLE IF NOT EXISTS calendar_answers (
  account_id TEXT NOT NULL,
  event_uid TEXT NOT NULL,
  partstat TEXT NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY (account_id, event_uid)
);
CREATE TABLE IF NOT EXISTS calendar_answered_versions (
  account_id TEXT NOT NULL,
  event_uid TEXT NOT NULL,
  sequence INTEGER NOT NULL,
  start_time TEXT,
  end_time TEXT,
  PRIMARY KEY (account_id, event_uid)
);
)SQL";

// Our own identities are found by fingerprint alone. Certificates of others are keyed by address
// and fingerprint, so one address can hold several at once, for instance an expired one and its
// successor, told apart by their validity dates.
constexpr std::string_view kSmime = R"SQL(
CREATE TABLE IF NOT EXISTS smime_identities (
  fingerprint TEXT PRIMARY KEY,
  cert BLOB NOT NULL,
  key_pkcs8 BLOB NOT NULL,
  added_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS smime_peer_certs (
  email TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  cert BLOB NOT NULL,
  not_before INTEGER NOT NULL,
  not_after INTEGER NOT NULL,
  seen_at INTEGER NOT NULL,
  PRIMARY KEY (email, fingerprint)
);
)SQL";

// Has to run after the columns `thread_id`, `kind`, `gm_msgid`, `body_cached_at` and
// `category_user` are in `emails_cache`; before that, the indexes naming them fail. The full-text
// table is contentless: it finds row numbers but cannot give the text back, so
// `emails_search_meta` ties each number to a cache id. That `rowid` is a declared column, which a
// VACUUM does not renumber. SQLite uses a partial index only when the query's own WHERE implies
// the index's condition, so a query on unread mail must say `seen = 0`.
constexpr std::string_view kSearch = R"SQL(
CREATE VIRTUAL TABLE IF NOT EXISTS emails_fts USING fts5(
  subject, body, from_text,
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2 3',
  content = '',
  contentless_delete = 1
);
CREATE TABLE IF NOT EXISTS emails_search_meta (
  cache_id TEXT PRIMARY KEY,
  rowid INTEGER NOT NULL UNIQUE,
  indexed_at INTEGER,
  queued_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS emails_search_terms (
  term TEXT PRIMARY KEY
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS email_labels (
  cache_id TEXT NOT NULL,
  label_id TEXT NOT NULL,
  source TEXT NOT NULL,
  PRIMARY KEY (cache_id, label_id)
);
CREATE TABLE IF NOT EXISTS email_sem (
  cache_id TEXT PRIMARY KEY,
  vec BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS category_senders (
  sender TEXT PRIMARY KEY,
  category TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS model_examples (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  label_id TEXT,
  account_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  data TEXT NOT NULL,
  has_vec INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_model_examples_mail ON model_examples(account_id, message_id);
CREATE INDEX IF NOT EXISTS idx_emails_message_id ON emails_cache(account_id, message_id);
CREATE INDEX IF NOT EXISTS idx_emails_thread ON emails_cache(account_id, thread_id);
-- The ordinary messages of each conversation with what its size counts
-- them by: the sizes of a page's conversations read this alone, where the
-- index above leaves each member's kind and Gmail id to be read from its
-- row, past its bodies (bench_cache, 200 pages of a 20,000-message folder
-- with their sizes: 0.48 s with it, 3.5 s without).
-- Each message's account and conversation by its cache id: the look-ups of
-- the name index (thread_names) join each name's messages by cache id and
-- read these two, which the row holds past its bodies; with them here, a
-- name that thousands of messages share (the copies of a list's subject
-- within the window) reads index pages only, not each row's overflow.
CREATE INDEX IF NOT EXISTS idx_emails_conversation_of ON emails_cache(id, account_id, thread_id);
CREATE INDEX IF NOT EXISTS idx_emails_thread_members ON emails_cache(account_id, thread_id, message_id, gm_msgid, id)
  WHERE kind IS NULL;
CREATE INDEX IF NOT EXISTS idx_search_meta_pending ON emails_search_meta(queued_at) WHERE indexed_at IS NULL;
-- The ids of the messages whose body is cached: the start-up look for
-- bodies without a full-text row reads this instead of every row's body.
CREATE INDEX IF NOT EXISTS idx_emails_body_cached ON emails_cache(id) WHERE body_cached_at IS NOT NULL;
-- The few messages the user put in a category by hand: the categories'
-- refresh, every twenty seconds, copies them without reading every row.
CREATE INDEX IF NOT EXISTS idx_emails_user_category ON emails_cache(category_user) WHERE category_user IS NOT NULL;
-- The unread messages alone, with what the navigation's counts read of
-- them (per folder, hidden or not, and the row's conversation): the counts
-- shown before the first list read this instead of every message row with
-- its body (the conversation column lies past the bodies, in the row's
-- overflow pages), so their cost follows the unread mail, not the size of
-- the file. Its rows change only with a message's read state, kind, folder
-- or conversation.
CREATE INDEX IF NOT EXISTS idx_emails_unread ON emails_cache(account_id, folder, kind, uid, thread_id) WHERE seen = 0;
-- The messages of a hidden kind (reactions, calendar answers) alone, newest
-- first: the look for those whose details are still to be read, which the
-- reader makes for the reactions to each message it opens, reads these few
-- rows instead of every message row of the account (0.4 to 0.7 s at
-- 100,000 messages, at every opened message).
CREATE INDEX IF NOT EXISTS idx_emails_kind ON emails_cache(account_id, kind, received_at) WHERE kind IS NOT NULL;
-- The search's two steps from a full-text match to its message, each one
-- index read: the match's row number to the message's id, then the id to
-- the message's account and folder, which the search checks for up to 200
-- matches a query (the unique indexes alone would each need the table row
-- after them, and a message row is a page of the file with its bodies).
CREATE INDEX IF NOT EXISTS idx_search_meta_row ON emails_search_meta(rowid, cache_id);
CREATE INDEX IF NOT EXISTS idx_emails_owner ON emails_cache(id, account_id, folder, uid);
)SQL";

// The primary key starts with `cache_id`, so the trigger finds a deleted message's names without a
// scan. A table without rowid carries its primary key in its other indexes, which is how a look-up
// by `h` gets the cache ids from the index alone. The trigger also fires for messages deleted by
// the cascade from `accounts`.
constexpr std::string_view kThreadNames = R"SQL(
CREATE TABLE IF NOT EXISTS thread_names (
  h INTEGER NOT NULL,
  cache_id TEXT NOT NULL,
  at INTEGER,
  PRIMARY KEY (cache_id, h)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_thread_names_h ON thread_names(h, at);
CREATE TRIGGER IF NOT EXISTS thread_names_gone AFTER DELETE ON emails_cache
FOR EACH ROW BEGIN
  DELETE FROM thread_names WHERE cache_id = OLD.id;
END;
)SQL";

// The length is part of the type and is repeated in the accessor below, so adding a batch means
// changing both. `kSearch` must stay out of this list: on a new file it would run before its
// columns exist and fail the whole transaction.
const std::array<std::string_view, 8> kCreation = {kBase,    kContacts,    kNewsletter, kReceipts,
                                                   kDelivery, kReplyDrafts, kExtras,     kSmime};

}  // namespace

const std::array<std::string_view, 8>& schema_creation_batches() { return kCreation; }
std::string_view search_tables_batch() { return kSearch; }
std::string_view thread_names_batch() { return kThreadNames; }

// Needs `emails_fts` to exist, as it reads the configuration table that FTS5 keeps beside it.
Result<void> search_fts_settings_apply(Connection& c) {
  const std::pair<std::string_view, std::int64_t> settings[] = {
      {"hashsize", kSearchFtsHashBytes},
      {"automerge", kSearchFtsAutomerge},
      {"crisismerge", kSearchFtsCrisismerge},
      {"pgsz", kSearchFtsLeafBytes}};
  for (const auto& [key, value] : settings) {
    // Compares key and value together: a setting that was never stored and one stored with another
    // number both give no row and are written. When all four match, nothing is written.
    KELV_TRY_ASSIGN(auto st, c.prepare("SELECT 1 FROM emails_fts_config WHERE k = ?1 AND v = ?2"));
    KELV_TRY(st.bind_all(key, value));
    auto same = st.step();
    if (!same) return std::unexpected(same.error());
    if (*same) continue;
    // Inserting into the column named after the table is FTS5's command form: the first value
    // names the setting and `rank` carries its number. No document is added.
    KELV_TRY_ASSIGN(auto set, c.prepare("INSERT INTO emails_fts(emails_fts, rank) VALUES (?1, ?2)"));
    KELV_TRY(set.bind_all(key, value));
    KELV_TRY(set.run());
  }
  return {};
}

// The width is written into the text because a table definition takes no bound parameters; 384
// gives `embedding float[384]`. An existing table keeps the width it was made with, so another
// width takes effect only once the old table is dropped.
std::string search_vector_table_sql(int width) {
  return fmt::format("CREATE VIRTUAL TABLE IF NOT EXISTS emails_vec USING vec0(embedding float[{}])", width);
}

// Must be called outside a transaction: besides the journal mode, SQLite also ignores a change of
// `foreign_keys` inside one. That setting lives in the connection and not in the file, so a
// connection that skips this step may run without cascades.
Result<void> schema_create(Connection& c) {
  // Turning a new file to WAL needs the file to itself; while another
  // process writes its schema the switch fails at once (SQLite cannot wait
  // there without risking a deadlock), so it is tried again for a while.
  for (int attempt = 0;; ++attempt) {
    auto r = c.exec(kConnection);
    if (r) break;
    // Only a busy file is worth waiting for, and other errors return at once. Attempts run from 0
    // to 200 with a sleep of 25 ms between them, so the sleeps add up to 200 × 25 ms = 5 s before
    // the busy error is returned.
    if (sqlite_primary_code(r.error()) != SQLITE_BUSY || attempt == 200) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // In one IMMEDIATE transaction: a statement outside one that reads the
  // schema and then writes fails at once with "database is locked" when
  // another process wrote in between (no busy wait is possible there).
  return with_immediate_transaction(c, [](Connection& cc) -> Result<void> {
    for (auto batch : kCreation)
      KELV_TRY(cc.exec(batch));
    return {};
  });
}

}  // namespace kelv::core::storage
