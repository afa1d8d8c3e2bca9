/*
 * Shows on the reader's rows what came back for a message (delivery reports, read receipts,
 * reactions) and carries out the actions offered there: answer a receipt request, react,
 * acknowledge a failure, resend. Loads and sends run in detached coroutines that work on copied
 * values and post their result to the interface thread. There the result goes into the store or
 * the progress maps and the rows are refreshed, which lets decorate rebuild them from that state.
 * A posted result first checks that the handlers still live, and compares the view token before it
 * changes what is shown.
 */
#include "app/receipts/receipt_handlers.h"

#include <algorithm>

#include <QVariantList>
#include <QVariantMap>

#include "app/attachments/attachment_files.h"
#include "app/composer/reply_text.h"
#include "app/texts/date_texts.h"
#include "app/helpers/trim.h"
#include "app/receipts/receipt_view.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/state/ui_state.h"
#include "app/texts/builders.h"
#include "app/texts/catalogue.h"
#include "app/texts/receipt_texts.h"
#include "app/ui/globals.h"
#include "app/ui/qt_text.h"
#include "core/commands/invitations/message_extras.h"
#include "core/commands/invitations/reactions.h"
#include "core/commands/messages/attachment_content.h"
#include "core/commands/messages/message_open.h"
#include "core/commands/receipt_answer/receipt_answer.h"
#include "core/commands/send/sign_in.h"
#include "core/commands/send/prepared_send.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "core/state/app_state.h"
#include "core/storage/db/accounts.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::receipts {

namespace {

// Without a language callback the language number is 0.
texts::Lang lang_of(const ReceiptEnvironment& env) { return texts::language_of(env.language ? env.language() : 0); }

// A message the user sent from one of their own addresses asks no receipt
// of them, whatever folder it is read in (a copy sent to oneself lies in
// the inbox).
bool from_own_address(const core::records::MailDetail& detail, const std::vector<std::string>& own_addresses) {
  if (!detail.from) return false;
  // Only the sender is folded here and the comparison is exact, so `own_addresses` must already be
  // in lower case to match.
  const std::string from = base::text::lower_full(detail.from->addr);
  return std::find(own_addresses.begin(), own_addresses.end(), from) != own_addresses.end();
}

// The receipts and the reactions are read apart: either that fails is only
// logged and leaves its own lists empty, so a failed reactions read never
// hides what came back for a sent message, nor the other way round.
boost::asio::awaitable<core::Result<LoadedReceipts>> load_receipts_task(shim::AppHandle handle, std::string account_id,
                                                                   std::vector<std::string> ids) {
  // The handle, account and ids are taken by value: they live in the coroutine's frame and stay
  // valid across the wait below.
  auto& state = core::state::app_state(handle);
  auto db = core::state::database_handle(state);
  // Only a database that cannot be had fails the whole load; the two reads that follow do not.
  if (!db) co_return std::unexpected(std::move(db.error()));
  LoadedReceipts out;
  if (auto summaries = core::storage::receipts_for_account(**db, account_id))
    out.summaries = std::move(*summaries);
  else
    log::get("receipts")->warn("accusés : {}", summaries.error().text());
  // Without a Message-ID in the reader nothing can carry a reaction.
  if (!ids.empty()) {
    if (auto reactions = co_await core::commands::invitations::message_reactions(state, account_id, std::move(ids)))
      out.reactions = std::move(*reactions);
    else
      log::get("receipts")->warn("réactions : {}", reactions.error().text());
  }
  co_return out;
}

// What answering a request needs, for an ignore as for a send: the
// account and its secret. The message itself is read (or fetched, without
// storing it) only to send.
struct ReceiptAccount {
  // Handed on with the account, so that the answer is stored through the same database handle the
  // account was read from.
  core::state::DbCell::DbPtr db;
  core::records::Account account;
  core::mail::imap::SessionCredential credential;
};

// Stops at the first step that fails and returns that step's error: the database, then the
// account's record, then its credential, which needs the record.
boost::asio::awaitable<core::Result<ReceiptAccount>> receipt_account(const core::state::AppState& state,
                                                                     std::string account_id) {
  auto db = core::state::database_handle(state);
  if (!db) co_return std::unexpected(std::move(db.error()));
  auto account = core::storage::account_get(**db, account_id);
  if (!account) co_return std::unexpected(std::move(account.error()));
  // Default options, wanted only for their credential settings. They are a named local so that
  // they outlive the wait on the next statement.
  const core::commands::send::SendOptions send_options;
  auto credential = co_await core::commands::send::credential_for(*account, send_options.credentials);
  if (!credential) co_return std::unexpected(std::move(credential.error()));
  co_return ReceiptAccount{std::move(*db), std::move(*account), std::move(*credential)};
}

boost::asio::awaitable<core::Result<void>> answer_receipt(shim::AppHandle handle, std::string account_id,
                                                          std::string folder, std::uint32_t uid, bool send) {
  auto& state = core::state::app_state(handle);
  auto loading = receipt_account(state, std::move(account_id));
  auto loaded = co_await std::move(loading);
  // From here on the answer logs its own outcome.
  if (!loaded) {
    // Logged here because the answering command, which logs for itself, is not reached.
    log::get("receipts")->warn("accusé de lecture : {}", loaded.error().text());
    co_return std::unexpected(std::move(loaded.error()));
  }
  core::commands::receipt_answer::ReceiptAnswerOptions options;
  // The reading time is the moment the user's answer is carried out, not the moment the message
  // was opened.
  options.read_at = core::commands::send::local_now();
  const core::commands::receipt_answer::ReceiptAnswer answer{std::move(folder), uid, send};
  co_return co_await core::commands::receipt_answer::answer_read_receipt(*loaded->db, loaded->account,
                                                                         loaded->credential, answer, options);
}

}  // namespace

// The addresses keep the order of the deliveries, and one that failed twice is listed twice. A
// failure without a recipient is left out: of one failed delivery with an address, one delivered
// and one failed without an address, only the first remains. No record gives an empty list, which
// callers read as nothing to resend.
std::vector<std::string> failed_recipients(const core::storage::ReceiptSummary* record) {
  std::vector<std::string> out;
  if (record == nullptr) return out;
  for (const auto& d : record->deliveries)
    if (d.action == "failed" && !d.recipient.empty()) out.push_back(d.recipient);
  return out;
}

// The new message goes to `recipients` alone; the other recipients of the first sending are not
// copied. The text is also stored as the initial body, so comparing the two finds no edit yet.
// Files are left to the caller, which adds them when there are some.
composer::ComposeDraft resend_draft(const core::records::MailDetail& message, const std::string& account_id,
                                    const std::string& from_address, const std::vector<std::string>& recipients) {
  auto draft = composer::new_draft(account_id, from_address);
  draft.to = recipients;
  draft.subject = message.subject.value_or("");
  draft.body = composer::message_body_text(message);
  draft.initial_body = draft.body;
  return draft;
}

// All or nothing: the first file whose content is absent, cannot be decoded or cannot be written
// ends the work with a text that names it. A draft therefore never gets part of the files. The
// contents must be present in `message`, so the caller reads it with them first.
std::expected<std::vector<composer::DraftAttachment>, std::string> resend_attachments(
    const core::records::MailDetail& message, const std::filesystem::path& temp_root, int language) {
  std::vector<composer::DraftAttachment> out;
  // Goes through the same visible attachments that the resend handler counts when it decides
  // whether the message must be read again.
  for (const auto i : attachments::visible_attachment_indices(message)) {
    const auto& a = message.attachments[i];
    if (!a.contentBase64)
      return std::unexpected(texts::format(texts::TextKey::ResendTexts_attachment_content_unavailable,
                                           texts::language_of(language), a.name));
    auto bytes = attachments::decode_attachment(*a.contentBase64);
    if (!bytes) return std::unexpected(texts::colon_join(texts::language_of(language), a.name, bytes.error()));
    auto path = attachments::write_private_copy(a.name, *bytes, temp_root);
    if (!path) return std::unexpected(texts::colon_join(texts::language_of(language), a.name, path.error()));
    // The size is that of the decoded bytes, not of the longer base64 text; the draft refers to
    // the written copy by its path.
    out.push_back({a.name, a.mime, std::move(*path), bytes->size()});
  }
  return out;
}

ReceiptHandlers::ReceiptHandlers(ui::Reader& global, reader::ReaderHandlers& reader, ReceiptEnvironment env)
    : global_(global), reader_(reader), env_(std::move(env)) {}

// The flag is shared with the closures that are still waiting to run, so they can read it after
// this object is gone and leave without touching `this`.
ReceiptHandlers::~ReceiptHandlers() { *alive_ = false; }

void ReceiptHandlers::install() {
  // The reader keeps these for its own life: once these handlers are gone
  // they do nothing.
  reader_.add_row_decorator(
      [this, alive = alive_](std::size_t index, const reader::ReaderEntry& entry, ui::ReaderEntry& row, int) {
        if (*alive) decorate(index, entry, row);
      });
  reader_.add_opened_hook([this, alive = alive_] {
    if (*alive) request_receipts_load();
  });
  // The index comes from the interface and may be older than the current entries. The action
  // methods use it unchecked, so each callback passes through here: with three entries, 0 to 2 are
  // accepted, and -1 or 3 is dropped without a word.
  const auto checked = [this](int index) -> std::optional<std::size_t> {
    if (index < 0 || static_cast<std::size_t>(index) >= reader_.entries().entries().size()) return std::nullopt;
    return static_cast<std::size_t>(index);
  };
  // Only on the interface's thread, and only while these handlers live.
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  global_.on_receipt_request_answered(guarded([this, checked](int index, bool send) {
    if (auto i = checked(index)) answer_receipt_request(*i, send);
  }));
  global_.on_acknowledge_delivery_status(guarded([this, checked](int index) {
    if (auto i = checked(index)) acknowledge(*i);
  }));
  global_.on_toggle_receipt_details(guarded([this, checked](int index) {
    if (auto i = checked(index)) toggle_details(*i);
  }));
  global_.on_message_react(guarded([this, checked](int index, const QString& emoji) {
    if (auto i = checked(index)) send_reaction_from_reader(*i, emoji.toStdString());
  }));
  global_.on_fix_address_and_resend(guarded([this, checked](int index) {
    if (auto i = checked(index)) resend_to_failed_recipients(*i);
  }));
}

// The key under which the store keeps receipts, reactions, acknowledgements and unfolded details.
// The summary's id comes first, the loaded message's id serves when that one is missing or empty,
// and both are normalised so that they give the same key. An empty result means nothing can be
// looked up for the message.
std::string ReceiptHandlers::entry_message_id(const reader::ReaderEntry& entry) const {
  if (entry.summary.messageId && !entry.summary.messageId->empty())
    return normalised_message_id(*entry.summary.messageId);
  if (entry.detail && entry.detail->messageId) return normalised_message_id(*entry.detail->messageId);
  return {};
}

// Looked up at each call in the window's list of accounts; empty once the reader's account is no
// longer there.
std::string ReceiptHandlers::own_address() const {
  const auto& account = reader_.entries().account_id();
  auto s = state::ui_state().borrow();
  for (const auto& a : s->accounts)
    if (a.account_id == account) return a.address;
  return {};
}

void ReceiptHandlers::request_receipts_load() {
  const auto& entries = reader_.entries();
  // Progress is kept by folder and uid, which do not tell one account from another. It is dropped
  // when the view changes, or a message of the new view could inherit the state of an older one.
  if (entries.view_token() != generation_) {
    generation_ = entries.view_token();
    sending_.clear();
    reacting_.clear();
  }
  if (entries.account_id().empty()) return;
  // The ids serve the reactions only; receipts are read for the whole account. The load therefore
  // goes on even when no entry has an id.
  std::vector<std::string> ids;
  for (const auto& e : entries.entries())
    if (auto id = entry_message_id(e); !id.empty()) ids.push_back(std::move(id));
  shim::spawn_detached([this, alive = alive_, handle = env_.core.handle, generation = entries.view_token(),
                        account = entries.account_id(), ids = std::move(ids)]() -> boost::asio::awaitable<void> {
    auto loaded = co_await load_receipts_task(handle, account, ids);
    runtime::post_to_ui([this, alive, generation, account, loaded = std::move(loaded)]() mutable {
      if (!*alive) return;
      if (!loaded) {
        log::get("receipts")->warn("accusés : {}", loaded.error().text());
        return;
      }
      // The reader may show something else by now. The opening of that view starts its own load,
      // so this result is dropped.
      if (reader_.entries().view_token() != generation) return;
      store_.store_account_receipts(account, loaded->summaries, loaded->reactions);
      reader_.refresh_rows();
    });
  });
}

// Does nothing unless the reader is showing a message of that account.
void ReceiptHandlers::reload_receipts_for_account(const std::string& account_id) {
  const auto& entries = reader_.entries();
  if (account_id.empty() || entries.account_id() != account_id || entries.entries().empty()) return;
  request_receipts_load();
}

std::map<std::string, std::string> conversation_sender_names(const std::vector<reader::ReaderEntry>& entries) {
  std::map<std::string, std::string> names;
  for (const auto& e : entries) {
    const auto& name = e.summary.fromName;
    if (!e.summary.fromAddr || !name || helpers::trim_whitespace(*name).empty()) continue;
    // emplace keeps the first name found for an address: if one sender appears as "Sales" and
    // later as "Sales Team", "Sales" stays. The blank names were skipped above, so they cannot
    // take that place.
    names.emplace(sender_name_key(*e.summary.fromAddr), *name);
  }
  return names;
}

// Rebuilds the receipt part of one row from the store and the progress map and changes neither, so
// it can run again at each refresh. Whatever should alter the row must be recorded there before
// the refresh is asked for.
void ReceiptHandlers::decorate(std::size_t /*index*/, const reader::ReaderEntry& entry, ui::ReaderEntry& row) const {
  const auto lang = lang_of(env_);
  const auto lang_number = static_cast<std::uint8_t>(lang);
  const auto id = entry_message_id(entry);
  const auto& entries = reader_.entries().entries();
  EntryFacts facts;
  facts.from_me = entry.from_me;
  facts.single = entries.size() < 2;
  facts.detail_loaded = entry.detail.has_value();
  facts.is_reaction = entry.detail && entry.detail->reaction.has_value();
  if (entry.detail && entry.detail->from) facts.sender = entry.detail->from->addr;
  facts.own_address = own_address();
  facts.names = conversation_sender_names(entries);
  const auto time = [lang_number](std::int64_t t) { return texts::format_date_time_short(t, lang_number); };
  // A message without an id gets an empty view; the store is not asked, as an empty key would mix
  // up unrelated messages.
  const auto view = id.empty() ? ReceiptView{}
                               : build_receipt_view(store_.record(id), store_.reactions(id), store_.acknowledged(id),
                                                    facts, lang, time);
  QVariantList reactions;
  for (const auto& r : view.reactions)
    reactions.push_back(QVariantMap{{"label", q(r.summary)}, {"detail", q(r.full)}, {"mine", r.mine}});
  row.reactions = reactions;
  row.can_react = view.can_react;
  row.delivery_kind = view.delivery_kind;
  row.delivery_label = q(view.delivery_label);
  row.delivery_lines = q(view.delivery_lines);
  row.delivery_failed = view.delivery_failed;
  row.delivery_acknowledged = view.delivery_acknowledged;
  // Resending is offered only while the failure is unacknowledged and at least one failed delivery
  // names its recipient. A failed report without an address shows the failure but no such action.
  row.can_fix_address = view.delivery_failed && !view.delivery_acknowledged &&
                        !failed_recipients(id.empty() ? nullptr : store_.record(id)).empty();
  row.read_kind = view.read_kind;
  row.read_label = q(view.read_label);
  row.read_lines = q(view.read_lines);
  row.receipt_lines = q(view.receipt_lines);
  row.receipt_details_open = !id.empty() && store_.unfolded(id);
  if (entry.from_me) {
    const auto b = bubble_status_of(view, row.receipt_details_open);
    row.status.note = q(b.note);
    row.status.mark = q(b.mark);
    row.status.label = q(b.label);
    row.status.details = q(b.details);
    row.status.count = b.count;
    row.status.state = b.state;
    row.status.show_note = b.show_note;
    // The footer's pencil is the failed delivery's fix-and-resend.
    row.status.can_edit = row.can_fix_address;
  }

  const EntryKey key{entry.folder, entry.uid};
  // An ignored request is recorded as Asked, the same value as no record at all. The test below
  // therefore looks at whether an entry exists, not at its state, to withhold the request text.
  const auto sending = sending_.find(key);
  const auto status = sending == sending_.end() ? ui::ReceiptState::Asked : sending->second;
  row.receipt_status = status;
  // The request stays offered until it is answered here or elsewhere
  // (another device stores the answered mark on the server). Only the
  // message the user opened asks: the older messages of its conversation
  // are seen in passing, not read.
  if (!entry.is_primary || !entry.detail || entry.from_me || sending != sending_.end()) return;
  const auto& detail = *entry.detail;
  if (!detail.receiptTo || detail.mdnSent || from_own_address(detail, reader_.entries().own_addresses())) return;
  // The comparison ignores ASCII case, so a receipt address that differs from the sender's only in
  // capitals is not announced as another one.
  const auto& to = *detail.receiptTo;
  // Without a sender there is nothing for the receipt address to differ from.
  const bool other = detail.from && !base::text::ascii_iequals(to, detail.from->addr);
  row.receipt_request_text = q(texts::receipt_request_text(lang, other, to));
}

void ReceiptHandlers::answer_receipt_request(std::size_t index, bool send) {
  const auto& entry = reader_.entries().entries()[index];
  if (!entry.detail || !entry.detail->receiptTo || entry.detail->mdnSent) return;
  // Copied out because the entries may be replaced before the answer returns; folder and uid still
  // find the message, an index might not.
  const EntryKey key{entry.folder, entry.uid};
  if (sending_.contains(key)) return;
  // "Ignore" only marks the message answered: nothing to report beyond
  // the request card going away.
  sending_[key] = send ? ui::ReceiptState::Sending : ui::ReceiptState::Asked;
  // After the mark is set, since decorate reads it: the row then shows the sending state, or loses
  // its request card on an ignore. The mark also stops a second press while the first is under
  // way.
  reader_.refresh_row(index);
  const auto generation = reader_.entries().view_token();
  shim::spawn_detached([this, alive = alive_, handle = env_.core.handle, generation,
                        account = reader_.entries().account_id(), key, send]() -> boost::asio::awaitable<void> {
    auto done = co_await answer_receipt(handle, account, key.first, key.second, send);
    // An ignore that went through leaves the entry as the press left it.
    if (done && !send) co_return;
    // Reached by a send, whatever its outcome, and by an ignore that failed.
    runtime::post_to_ui([this, alive, generation, key, send, ok = done.has_value()]() {
      if (!*alive) return;
      if (reader_.entries().view_token() != generation) return;
      if (!ok) complete_receipt_failed(key, send);
      else complete_receipt_sent(key);
    });
  });
}

// The entry stays in the map as Sent, so the row keeps telling it until the view changes.
void ReceiptHandlers::complete_receipt_sent(const EntryKey& key) {
  sending_[key] = ui::ReceiptState::Sent;
  refresh_rows_of(key);
}

void ReceiptHandlers::complete_receipt_failed(const EntryKey& key, bool send) {
  // A refusal that was not marked: the request is offered again.
  if (send) sending_[key] = ui::ReceiptState::Failed;
  else sending_.erase(key);
  refresh_rows_of(key);
}

// Searches by folder and uid because positions may have shifted during the wait. If the message is
// no longer among the entries, nothing is refreshed.
void ReceiptHandlers::refresh_rows_of(const EntryKey& key) {
  const auto& entries = reader_.entries().entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].folder == key.first && entries[i].uid == key.second) reader_.refresh_row(i);
}

// Recorded by message id in the store, without any sending. On the refresh decorate withdraws the
// resend offer, which requires an unacknowledged failure.
void ReceiptHandlers::acknowledge(std::size_t index) {
  const auto id = entry_message_id(reader_.entries().entries()[index]);
  if (id.empty() || store_.acknowledged(id)) return;
  store_.acknowledge(id);
  reader_.refresh_row(index);
}

// The open state belongs to the message id, not to the row, so it survives a rebuild of the rows.
void ReceiptHandlers::toggle_details(std::size_t index) {
  const auto id = entry_message_id(reader_.entries().entries()[index]);
  if (id.empty()) return;
  store_.toggle_receipt_details(id);
  reader_.refresh_row(index);
}

void ReceiptHandlers::send_reaction_from_reader(std::size_t index, const std::string& emoji) {
  const auto& entry = reader_.entries().entries()[index];
  const auto id = entry_message_id(entry);
  const EntryKey key{entry.folder, entry.uid};
  // One reaction at a time for each message. The lookup comes last because it adds an entry when
  // there is none; the line below sets that entry to true, and the posted result erases it.
  if (id.empty() || emoji.empty() || reacting_[key]) return;
  reacting_[key] = true;
  const auto generation = reader_.entries().view_token();
  shim::spawn_detached([this, alive = alive_, handle = env_.core.handle, generation, id, key,
                        account = reader_.entries().account_id(), emoji]() -> boost::asio::awaitable<void> {
    auto& state = core::state::app_state(handle);
    auto reactions = co_await core::commands::invitations::react_to_message(state, account, key.first, key.second,
                                                                            emoji);
    runtime::post_to_ui([this, alive, generation, id, key, reactions = std::move(reactions)]() {
      if (!*alive) return;
      // Cleared before the result is judged, so a failed reaction can be tried again. In another
      // view the map has started afresh, and the same key could stand for a reaction under way
      // there.
      if (reader_.entries().view_token() == generation) reacting_.erase(key);
      if (!reactions) {
        log::get("receipts")->warn("réaction : {}", reactions.error().text());
        if (env_.toast) env_.toast(texts::NoticeKind::ReactionFailed, reactions.error().text());
        return;
      }
      if (reader_.entries().view_token() == generation) {
        // The reply holds the message's reactions, so the store is brought up to date without a
        // new load.
        store_.store_sent_reactions(id, *reactions);
        reader_.refresh_rows();
      }
      // Told even when the reader has moved on, as is the failure: the reaction was sent, only the
      // rows are no longer the same.
      if (env_.toast) env_.toast(texts::NoticeKind::ReactionSent, {});
    });
  });
}

// Opens a draft to the addresses that failed. A message without visible files takes the short way,
// from the loaded detail; otherwise, or when the detail is not loaded, the message is read again
// with its contents first. An open composer is left alone, and the press then does nothing.
void ReceiptHandlers::resend_to_failed_recipients(std::size_t index) {
  const auto& entry = reader_.entries().entries()[index];
  const auto id = entry_message_id(entry);
  auto recipients = failed_recipients(id.empty() ? nullptr : store_.record(id));
  if (recipients.empty()) return;
  if (env_.composer_open && env_.composer_open()) return;
  const auto account = reader_.entries().account_id();
  const auto from = own_address();
  // The account is gone from the window: no draft without its sender.
  if (from.empty()) return;
  // A message without files is sent again from what the reader holds.
  if (entry.detail && attachments::visible_attachment_indices(*entry.detail).empty()) {
    if (env_.open_draft) env_.open_draft(resend_draft(*entry.detail, account, from, recipients));
    return;
  }
  // Its files are not kept with the message: it is read again whole (from
  // the server, or the local store), and its files go with the draft.
  if (resend_loading_) return;
  // One flag for all messages: while one is being read again, a resend that needs reading is
  // ignored, whichever row it comes from.
  resend_loading_ = true;
  const auto generation = reader_.entries().view_token();
  const auto temp_root = env_.temp_root.empty() ? attachments::system_temp_root() : env_.temp_root;
  // Fixed at the press and copied into the coroutine, so the error texts made there need no access
  // to the environment.
  const int language = static_cast<int>(lang_of(env_));
  shim::spawn_detached([this, alive = alive_, handle = env_.core.handle, generation, account, from, temp_root, language,
                        folder = entry.folder, uid = entry.uid,
                        recipients = std::move(recipients)]() -> boost::asio::awaitable<void> {
    auto& state = core::state::app_state(handle);
    auto message = co_await core::commands::messages::get_message_with_contents(state, account, folder, uid);
    // Starts as an error with an empty text; each of the three branches below replaces it.
    std::expected<composer::ComposeDraft, std::string> draft = std::unexpected(std::string());
    if (!message) {
      draft = std::unexpected(message.error().text());
    } else if (auto files = resend_attachments(*message, temp_root, language); !files) {
      draft = std::unexpected(files.error());
    } else {
      draft = resend_draft(*message, account, from, recipients);
      draft->attachments = std::move(*files);
    }
    runtime::post_to_ui([this, alive, generation, draft = std::move(draft)]() mutable {
      if (!*alive) return;
      // Released before the checks that may return, or a failed or outdated resend would block the
      // later ones.
      resend_loading_ = false;
      if (!draft) {
        // Never a draft that silently lost the message's files.
        log::get("receipts")->warn("renvoi : {}", draft.error());
        if (env_.toast) env_.toast(texts::NoticeKind::ResendFailed, draft.error());
        return;
      }
      if (reader_.entries().view_token() != generation) return;
      // Asked a second time, since the user may have opened the composer while the message was
      // being read; the finished draft is then dropped.
      if (env_.composer_open && env_.composer_open()) return;
      if (env_.open_draft) env_.open_draft(std::move(*draft));
    });
  });
}

}  // namespace kelv::app::receipts
