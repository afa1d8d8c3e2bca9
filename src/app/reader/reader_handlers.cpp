#include "app/reader/reader_handlers.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "app/clipboard/clipboard.h"
#include "app/texts/date_texts.h"
#include "app/helpers/body_identity.h"
#include "app/helpers/names.h"
#include "app/helpers/recipients.h"
#include "app/helpers/trim.h"
#include "app/list/row_builder.h"
#include "app/reader/absence_date.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_cause.h"
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/texts/status_texts.h"
#include "app/helpers/file_names.h"
#include "app/reader/body_choice.h"
#include "app/reader/dark_mail.h"
#include "app/reader/security_notices.h"
#include "app/reader/signature_block.h"
#include "core/mail/imap/summary.h"
#include "app/reader/message_source.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/state/ui_state.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/mail/mime/notice_selection.h"
#include "core/mail/text/subject.h"
#include "core/state/app_state.h"
#include "core/storage/features/local_prefs.h"
#include "shim/log.h"
#include "core/storage/cache/message_reads.h"
#include "mailview/digest/digest.h"
#include "mailview/links/open_external.h"
#include "mailview/page/message_html.h"
#include "mailview/page/sanitize.h"
#include "mailview/render/memory.h"
#include "mailview/render/worker.h"
#include "shim/clock.h"
#include "shim/runtime.h"

namespace kelv::app::reader {

namespace {

namespace rr = mailview::render;

// The notice kind of a message change the server refused.
constexpr std::uint8_t kUpdateFailedNotice = 9;
// The notice kind of a message that could not be read.
constexpr int kReadFailedNotice = 15;
// A text longer than this is converted for the view as it is loaded.
constexpr std::size_t kConvertedAtLoad = 64 * 1024;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Clears the reason a refused change left on a card; true when there was one.
bool clear_change_alert(ReaderEntry& e) {
  if (!e.alert_from_change) return false;
  e.alert_text.clear();
  e.alert_from_change = false;
  return true;
}

std::optional<nlohmann::json> stored_prefs(const shim::AppHandle& handle) {
  auto db = core::state::opened_database_of(handle);
  if (!db) return std::nullopt;
  auto prefs = core::storage::load_local_prefs(*db);
  return prefs ? *prefs : std::nullopt;
}

MarkReadMode stored_mark_read_mode(const shim::AppHandle& handle) { return mark_read_mode(stored_prefs(handle)); }

// The "darkMail" preference "asis" keeps every message in its own colours;
// any other value, none, or preferences not readable yet adapt them.
bool dark_mail_kept_as_is(const shim::AppHandle& handle) {
  const auto prefs = stored_prefs(handle);
  if (!prefs || !prefs->is_object()) return false;
  const auto it = prefs->find("darkMail");
  return it != prefs->end() && it->is_string() && it->get_ref<const std::string&>() == "asis";
}

// Whether the message belongs to a muted conversation: the "mutedThreads"
// preference holds Message-IDs, matched against the message's own and
// those it answers.
bool in_muted_conversation(const shim::AppHandle& handle, const core::records::MailListItem& item) {
  const auto prefs = stored_prefs(handle);
  if (!prefs || !prefs->is_object()) return false;
  const auto it = prefs->find("mutedThreads");
  if (it == prefs->end() || !it->is_array()) return false;
  core::mail::mime::ConversationIds ids;
  for (const auto& e : *it)
    if (e.is_string()) ids.insert(e.get<std::string>());
  return core::mail::mime::message_key_in_set(ids, item);
}

// Once a page is painted, or its paint starts again, the red line under
// the message's actions no longer says that its last paint failed; a
// failure told there since (a decryption's) stays.
void forget_render_failure(ReaderEntry& e) {
  if (!e.notice_text.empty() && e.alert_text == e.notice_text) e.alert_text.clear();
}

}  // namespace

RemovalNotices removal_notices(const std::string& how) {
  using K = texts::NoticeKind;
  auto n = [](K k) { return static_cast<std::uint8_t>(k); };
  // An archived message is said by the list it leaves; a refused archive
  // says that it could not be archived.
  if (how == "archive") return {0, n(K::ArchiveFailed)};
  if (how == "destroy") return {n(K::Destroyed), n(K::DestroyFailed)};
  return {n(K::MovedTrash), n(K::MoveFailed)};
}

ReaderHandlers::ReaderHandlers(ui::Reader& reader, ReaderEnvironment env) : reader_(reader), env_(std::move(env)) {}

std::vector<std::string> ReaderHandlers::unset_hooks() const {
  std::vector<std::string> out;
  const auto check = [&](bool set, const char* name) {
    if (!set) out.emplace_back(name);
  };
  check(static_cast<bool>(env_.marked_read), "marked_read");
  check(static_cast<bool>(env_.mark_changed), "mark_changed");
  check(static_cast<bool>(env_.removed), "removed");
  check(static_cast<bool>(env_.compose), "compose");
  check(static_cast<bool>(env_.quote_text_of), "quote_text_of");
  check(static_cast<bool>(env_.toast), "toast");
  check(env_.prepare_page && env_.link_activated, "page hooks");
  check(static_cast<bool>(env_.similar), "similar");
  check(static_cast<bool>(env_.confirm), "confirm");
  check(static_cast<bool>(env_.offer_action), "offer_action");
  check(static_cast<bool>(env_.open_action), "open_action");
  check(static_cast<bool>(env_.delete_is_permanent), "delete_is_permanent");
  return out;
}

ReaderHandlers::~ReaderHandlers() {
  *alive_ = false;
  marker_.cancel();
}

void ReaderHandlers::install() {
  // Every callback acts only on the interface's thread and only while
  // these handlers live (a task still running keeps the flag after they
  // went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  // A painted page carries texts of the user's language (the cards around a
  // forwarded message, the signature fold): a language switch paints the
  // pages again. Every page text changes together with the language. The
  // rows' texts that the handlers write (details, warnings, receipts, the
  // invitation card) are written again in the new language too, row by
  // row, so that the views keep their delegates and what they show.
  QObject::connect(&reader_, &ui::Reader::forwarded_by_labelChanged, &reader_, [this, alive = alive_] {
    if (!*alive) return;
    for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
      if (entries_.entries()[i].render_worker) render_again(i);
      publish_row(i);
    }
  });
  reader_.on_body_width_changed(guarded([this](int index, float width) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    entries_.entry(static_cast<std::size_t>(index)).view_width = width;
    const auto& e = entries_.entries()[static_cast<std::size_t>(index)];
    // The text width of the bubbles, which the footers under the user's
    // own bubbles lay their notes out from.
    if (!e.is_primary && width > 0) reader_.set_bubble_text_width(width);
    // The first width a loaded body gets starts its rendering; a collapsed
    // card has no page to paint.
    if (!e.render_requested && e.load_state == ui::MessageLoadState::Loaded && e.shown_expanded())
      render_reader_body(static_cast<std::size_t>(index));
  }));
  // The band of the page on screen, in page coordinates. Its bottom lies
  // above its top while the page is wholly below the scrolled area: no band
  // of it is on screen then.
  reader_.on_body_visible_range(guarded([this](int index, float top, float bottom) {
    if (index < 0) return;
    const float height = std::max(0.0f, bottom - top);
    if (auto view = entries_.set_view_region(static_cast<std::size_t>(index), top, height); view && *view)
      rr::send_mailview_request(**view, rr::request::Scroll{top, top + height});
  }));
  reader_.on_toggle_entry_expanded(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    auto& e = entries_.entry(static_cast<std::size_t>(index));
    // The opened message stays open: a press on it only records the fold,
    // which takes effect should it stop being the opened one.
    const bool was_shown = e.shown_expanded() && !e.is_primary;
    e.expanded_override = e.is_primary || was_shown ? Expansion::Collapsed : Expansion::Expanded;
    const auto i = static_cast<std::size_t>(index);
    if (was_shown) {
      // A collapsed message keeps no page: its memory goes back at once.
      reader_view_release(i);
      mailview::render::trim_memory();
    }
    // A message shown or hidden changes which signatures repeat later.
    resend_render_options();
    if (const auto& shown = entries_.entries()[i];
        !was_shown && shown.load_state == ui::MessageLoadState::Loaded && shown.view_width > 0 && !shown.render_requested)
      render_reader_body(i);
    start_pending_loads();
    publish();
  }));
  reader_.on_toggle_auto_reply(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    const auto i = static_cast<std::size_t>(index);
    auto& e = entries_.entry(i);
    e.auto_reply_open = !e.auto_reply_open;
    // The reply's text is loaded the first time it is unfolded, and only
    // then: a load that failed leaves it empty rather than trying again.
    if (e.auto_reply_open && e.load_state == ui::MessageLoadState::NotRequested) {
      if (auto ticket = entries_.begin_entry_body_load(i)) open_message_task(*ticket);
    }
    publish_row(i);
  }));
  reader_.on_message_action(guarded([this](int index, const QString& action) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    message_action(static_cast<std::size_t>(index), action.toStdString());
  }));
  reader_.on_reader_action(guarded([this](const QString& action) {
    const auto& all = entries_.entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!all[i].is_primary) continue;
      const auto a = action.toStdString();
      if ((a == "archive" || a == "delete") && env_.open_action && env_.open_action(a == "delete" ? "trash" : a)) return;
      if (a == "star") {
        // The list stars the whole conversation of the open row; alone,
        // the reader stars the open message.
        if (!(env_.open_action && env_.open_action(a))) toggle_starred();
      } else if (a == "similar") {
        if (env_.similar) env_.similar();
      } else if (a == "delete") take_away(i, "delete-copy");
      else message_action(i, a);
      return;
    }
  }));
  reader_.on_toggle_message_details(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    auto& e = entries_.entry(static_cast<std::size_t>(index));
    e.details_open = !e.details_open;
    publish_row(static_cast<std::size_t>(index));
  }));
  reader_.on_open_header_link(guarded([this](const QString& url) { open_header_link(url.toStdString()); }));
  reader_.on_expired_offers_action(guarded([this](const QString& action) {
    const auto a = action.toStdString();
    if (a != "archive" && a != "trash") {
      log::get("reader")->warn("geste d'offre expirée inconnu : {}", a);
      return;
    }
    if (env_.offer_action) {
      env_.offer_action(a);
      return;
    }
    for (std::size_t i = 0; i < entries_.entries().size(); ++i)
      if (entries_.entries()[i].is_primary) take_away(i, a == "archive" ? "archive" : "delete-copy");
  }));
  reader_.on_decrypt_message(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    start_entry_decryption(static_cast<std::size_t>(index));
  }));
  reader_.on_toggle_quotes(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    toggle_fold(static_cast<std::size_t>(index), false);
  }));
  reader_.on_toggle_signature(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    toggle_fold(static_cast<std::size_t>(index), true);
  }));
  reader_.on_body_pointer(guarded([this](int index, int phase, float x, float y, bool pressed, bool shift) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    const auto& e = entries_.entries()[static_cast<std::size_t>(index)];
    // A page not painted yet has nothing to select or click.
    if (!e.render_worker || !e.render_requested) return;
    rr::send_mailview_request(*e.render_worker, rr::request::Pointer{x, y, rr::pointer_kind_from(phase), pressed, shift});
  }));
  reader_.on_body_copy(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    const auto& e = entries_.entries()[static_cast<std::size_t>(index)];
    if (e.render_worker && e.render_requested) rr::send_mailview_request(*e.render_worker, rr::request::Copy{});
  }));
  reader_.on_retry_message(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    retry(static_cast<std::size_t>(index));
  }));
  reader_.on_show_whole_conversation(guarded([this] {
    entries_.set_show_whole_conversation(true);
    publish();
  }));
  reader_.on_toggle_dark_adaptation(guarded([this](int index) {
    // A negative index paints every shown message again (the theme changed).
    if (index < 0) {
      for (std::size_t i = 0; i < entries_.entries().size(); ++i)
        if (entries_.entries()[i].load_state == ui::MessageLoadState::Loaded && entries_.entries()[i].render_requested) render_reader_body(i);
      return;
    }
    if (static_cast<std::size_t>(index) >= entries_.entries().size()) return;
    auto& e = entries_.entry(static_cast<std::size_t>(index));
    e.show_original = !e.show_original;
    if (e.load_state == ui::MessageLoadState::Loaded) render_reader_body(static_cast<std::size_t>(index));
  }));
}

void ReaderHandlers::open(const OpenRequest& request) {
  marker_.cancel();
  images_->drop_all();
  set_open_notice(std::nullopt);
  sent_and_drafts_ = request.sent_and_drafts;
  drafts_folder_ = request.drafts_folder;
  // An entry raised over its neighbours belonged to the message shown before.
  reader_.set_highlighted_entry(-1);
  // Another message starts at its top.
  reader_.set_reader_scroll_y(0);
  entries_.open_row_in_reader(++open_generation_, request.account_id, request.own_addresses, request.item);
  entries_.compute_entry_expansion(sent_and_drafts_);
  if (auto ticket = entries_.begin_entry_body_load(0)) open_message_task(*ticket);
  if (request.item.threadId) load_conversation_task(open_generation_, *request.item.threadId);
  reader_.set_conversation_muted(in_muted_conversation(env_.handle, request.item));
  publish();
  refresh_open_flags();
  // Read from its opening as the preference says, whatever becomes of its
  // body: a slow server or a failed read leaves it read all the same.
  if (!request.item.seen)
    marker_.opened(stored_mark_read_mode(env_.handle),
                   read_mark(open_generation_, request.account_id, request.item.folder, request.item.uid));
  tell_opened();
}

void ReaderHandlers::account_folders_changed(const std::string& account_id, std::vector<std::string> sent_and_drafts,
                                             std::string drafts_folder) {
  if (entries_.entries().empty() || entries_.account_id() != account_id) return;
  if (sent_and_drafts == sent_and_drafts_ && drafts_folder == drafts_folder_) return;
  sent_and_drafts_ = std::move(sent_and_drafts);
  drafts_folder_ = std::move(drafts_folder);
  entries_.compute_entry_expansion(sent_and_drafts_);
  resend_render_options();
  start_pending_loads();
  start_text_lookups();
  publish();
  refresh_open_flags();
}

void ReaderHandlers::reader_views_release() {
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    const auto& e = entries_.entries()[i];
    if (!e.render_worker || !e.render_requested) continue;
    reader_view_release(i);
    publish_row(i);
  }
}

void ReaderHandlers::close() {
  marker_.cancel();
  // The pages go at once, not when the last holder of each view lets go.
  reader_views_release();
  set_open_notice(std::nullopt);
  entries_.reset_reader_entries();
  reader_.set_highlighted_entry(-1);
  drafts_folder_.clear();
  images_->drop_all();
  reader_.set_conversation_muted(false);
  publish();
  refresh_open_flags();
  for (const auto& hook : closed_hooks_) hook();
}

void ReaderHandlers::open_message_task(const BodyLoadTicket& ticket) {
  auto alive = alive_;
  shim::spawn_detached([this, alive, handle = env_.handle, ticket]() -> boost::asio::awaitable<void> {
    auto detail = co_await open_message(handle, ticket.account_id, ticket.folder, ticket.uid);
    if (!detail) log::get("reader")->warn("message {}/{} : {}", ticket.folder, ticket.uid, detail.error().text());
    // A long text is converted for the view here, off the window's thread.
    QString shown;
    if (detail && detail->bodyText && detail->bodyText->size() > kConvertedAtLoad) shown = shown_text_of(*detail->bodyText);
    runtime::post_to_ui([this, alive, ticket, detail = std::move(detail), shown = std::move(shown)]() mutable {
      if (*alive) apply_loaded_message(ticket, std::move(detail), std::move(shown));
    });
  });
}

void ReaderHandlers::load_conversation_task(std::uint64_t generation, std::string thread_id) {
  auto alive = alive_;
  shim::spawn_detached([this, alive, handle = env_.handle, generation, account = entries_.account_id(),
                        thread = std::move(thread_id)]() -> boost::asio::awaitable<void> {
    auto messages = co_await conversation_messages(handle, account, thread);
    if (!messages) {
      log::get("reader")->warn("conversation : {}", messages.error().text());
      co_return;
    }
    runtime::post_to_ui([this, alive, generation, messages = std::move(*messages)]() {
      if (*alive) show_conversation(generation, messages);
    });
  });
}

void ReaderHandlers::show_conversation(std::uint64_t generation,
                                       const std::vector<core::storage::ConversationMessage>& messages) {
  const std::vector<std::string> drafts = drafts_folder_.empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{drafts_folder_};
  if (!entries_.open_conversation_in_reader(generation, messages, drafts)) return;
  entries_.compute_entry_expansion(sent_and_drafts_);
  resend_render_options();
  start_pending_loads();
  start_text_lookups();
  publish();
  refresh_open_flags();
  tell_opened();
  // The opened message may have been painted alone, with no signature
  // fold; its card in the conversation folds it like the others.
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    const auto& e = entries_.entries()[i];
    if (e.render_requested && !e.sent_signature_folds) render_again(i);
  }
}

std::function<void()> ReaderHandlers::read_mark(std::uint64_t generation, std::string account_id, std::string folder,
                                                std::uint32_t uid) {
  return [this, alive = alive_, generation, account = std::move(account_id), folder = std::move(folder), uid] {
    if (!*alive || entries_.view_token() != generation) return;
    if (auto i = entries_.find_entry_for_result(generation, folder, uid)) {
      entries_.entry(*i).summary.seen = true;
      publish_row(*i);
      refresh_open_flags();
    }
    // The server first, so that the user's other devices see it read; a
    // refusal is only logged and the card stays read here.
    shim::spawn_detached([handle = env_.handle, account, folder, uid]() -> boost::asio::awaitable<void> {
      auto marked = co_await mark_message_seen(handle, account, folder, uid);
      if (!marked) log::get("reader")->warn("marquer lu : {}", marked.error().text());
    });
    if (env_.marked_read) env_.marked_read(account, folder, uid);
  };
}

void ReaderHandlers::start_pending_loads() {
  for (const auto& ticket : entries_.begin_pending_body_loads()) open_message_task(ticket);
}

void ReaderHandlers::apply_loaded_message(const BodyLoadTicket& ticket, core::Result<core::records::MailDetail> detail,
                                 QString shown_text) {
  auto found = entries_.find_entry_for_result(ticket.view_token, ticket.folder, ticket.uid);
  if (!found) return;
  const auto index = *found;
  if (!detail) {
    auto& e = entries_.entry(index);
    e.load_state = ui::MessageLoadState::Failed;
    e.notice_text = texts::failure_text(texts::language_of(env_.language ? env_.language() : 0), detail.error());
    // The opened message's failure is also said under the subject, worded
    // there in the window's language as it changes.
    if (e.is_primary) set_open_notice(texts::failure_notice_text(detail.error()));
    publish_row(index);
    return;
  }
  // Read after all (a retry): the failure no longer stands.
  if (entries_.entries()[index].is_primary) set_open_notice(std::nullopt);
  const auto mark = entries_.mark_entry_loaded(index);
  if (mark.is_primary) {
    const auto& from = detail->from;
    entries_.set_entry_sender(index, from ? from->name : std::nullopt, from ? from->addr : std::string());
  }
  entries_.store_entry_detail(index, std::move(*detail));
  entries_.entry(index).loaded_text = std::move(shown_text);
  // Another card of the conversation was unread and is now shown, so it is
  // read; the opened message was marked from its opening.
  if (mark.unseen && !mark.is_primary) read_mark(ticket.view_token, mark.account_id, ticket.folder, ticket.uid)();
  // The follow-ups, in this order: the decryption, the hooks of a loaded
  // message (the transfer packages), the body's rendering, the check for
  // the sender's signature block, and last the entry's row, whose
  // decorators start the unsubscribe check and the load of an invitation's
  // replies.
  // S/MIME opens with this device's identities without asking; OpenPGP
  // may ask for a passphrase, so it waits for the user.
  if (const auto& stored = entries_.entries()[index].detail;
      stored && stored->security.encryption && stored->security.encryption->scheme == core::records::Scheme::Smime)
    start_entry_decryption(index);
  // A hook may remove another: each runs from a copy of the list.
  for (const auto& [key, hook] : std::vector(loaded_hooks_)) hook(index);
  if (index >= entries_.entries().size()) return;
  if (entries_.entries()[index].view_width > 0) render_reader_body(index);
  start_signature_check(index);
  publish_row(index);
}

void ReaderHandlers::start_entry_decryption(std::size_t index) {
  auto& e = entries_.entry(index);
  // Nothing while it runs, once it succeeded, or for a message that could
  // not be loaded.
  if (!e.detail || !e.detail->security.encryption || e.decrypt_state == 1 || e.decrypt_state == 2 ||
      e.load_state == ui::MessageLoadState::Failed)
    return;
  e.decrypt_state = 1;
  e.alert_text.clear();
  e.alert_from_change = false;
  e.certificate_import_offered = false;
  publish_row(index);
  core::commands::secure::DecryptRequest request;
  request.message = *e.detail;
  request.account_id = entries_.account_id();
  request.folder = e.folder;
  request.uid = e.uid;
  if (e.detail->from) request.sender = e.detail->from->addr;
  auto options = env_.decrypt_options ? env_.decrypt_options() : core::commands::secure::DecryptOptions{};
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, generation = entries_.view_token(),
                        folder = e.folder, uid = e.uid, request = std::move(request),
                        options = std::move(options)]() mutable -> boost::asio::awaitable<void> {
    auto answer = co_await decrypt_message(handle, std::move(request), std::move(options));
    runtime::post_to_ui([this, alive, generation, folder, uid, answer = std::move(answer)]() mutable {
      if (*alive) complete_decryption(generation, folder, uid, std::move(answer));
    });
  });
}

void ReaderHandlers::certificates_changed() {
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    const auto& e = entries_.entries()[i];
    if (e.certificate_import_offered && e.decrypt_state == 3) start_entry_decryption(i);
  }
}

void ReaderHandlers::complete_decryption(std::uint64_t generation, const std::string& folder, std::uint32_t uid,
                               core::commands::secure::DecryptAnswer answer) {
  auto found = entries_.find_entry_for_result(generation, folder, uid);
  if (!found) return;
  auto& e = entries_.entry(*found);
  if (!answer) {
    e.decrypt_state = 3;
    const auto& f = answer.error();
    const auto lang = texts::language_of(env_.language ? env_.language() : 0);
    e.alert_text = texts::decryption_failed_notice(lang, f.kind, f.text);
    e.alert_from_change = false;
    // Kinds 0 and 1: no certificate of this device opens the message.
    e.certificate_import_offered = f.kind == 0 || f.kind == 1;
    publish_row(*found);
    return;
  }
  apply_decrypted_content(*found, std::move(*answer));
}

void ReaderHandlers::apply_decrypted_content(std::size_t index, core::mail::openpgp::DecryptedMessage content) {
  auto& e = entries_.entry(index);
  e.decrypt_state = 2;
  e.decrypted_unprotected = !content.tamper_protected;
  if (e.detail) {
    e.loaded_text = QString();
    e.detail->bodyText = std::move(content.body_text);
    e.detail->bodyHtml = std::move(content.body_html);
    e.detail->attachments = std::move(content.attachments);
    if (content.signature) e.detail->security.signature = std::move(content.signature);
  }
  // A hook may remove another: each runs from a copy of the list.
  for (const auto& [key, hook] : std::vector(content_hooks_)) hook(index);
  if (index >= entries_.entries().size()) return;
  publish_row(index);
  // The decrypted message may bring its own subject and marks to the
  // reader's header.
  refresh_open_flags();
  start_signature_check(index);
  if (entries_.entries()[index].view_width > 0) render_reader_body(index);
}

void ReaderHandlers::start_signature_check(std::size_t index) {
  auto& e = entries_.entry(index);
  if (!e.detail) return;
  const auto request = ++e.signature_request;
  if (!start_signature_thread(*e.detail, [this, alive = alive_, generation = entries_.view_token(), entry_id = e.entry_id,
                                          request](std::optional<std::string> block) {
        runtime::post_to_ui([this, alive, generation, entry_id, request, block = std::move(block)]() mutable {
          if (*alive) complete_signature_block(generation, entry_id, request, std::move(block));
        });
      }))
    log::get("reader")->warn("fil de la signature non démarré");
}

void ReaderHandlers::complete_signature_block(std::uint64_t generation, std::uint64_t entry_id, std::uint64_t request,
                                          std::optional<std::string> block) {
  if (entries_.view_token() != generation) return;
  const auto index = entries_.find_by_entry_id(entry_id);
  if (!index) return;
  auto& e = entries_.entry(*index);
  if (e.signature_request != request) return;
  e.signature_block = std::move(block);
  publish_row(*index);
  resend_render_options();
}

namespace {

// A folded card's text in the list's preview form: the plain text, else
// the HTML body's text, whitespace collapsed and cut short.
std::optional<std::string> message_text_of(const core::records::MailDetail& d) {
  if (d.bodyText && !helpers::trim_whitespace(*d.bodyText).empty())
    return core::mail::imap::snippet_from_part(*d.bodyText, "", false, "utf-8");
  if (d.bodyHtml) return core::mail::imap::snippet_from_part(*d.bodyHtml, "", true, "utf-8");
  return std::nullopt;
}

}  // namespace

void ReaderHandlers::start_text_lookups() {
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    auto& e = entries_.entry(i);
    if (e.message_text_state != 0 || e.shown_expanded() || e.load_state != ui::MessageLoadState::NotRequested) continue;
    if (!helpers::trim_whitespace(e.summary.snippet.value_or("")).empty()) continue;
    e.message_text_state = 1;
    shim::spawn_detached([this, alive = alive_, handle = env_.handle, generation = entries_.view_token(), index = i,
                          account = entries_.account_id(), folder = e.folder,
                          uid = e.uid]() -> boost::asio::awaitable<void> {
      auto detail = co_await open_message(handle, account, folder, uid);
      std::optional<std::string> text;
      if (detail) text = message_text_of(*detail);
      else if (!detail) log::get("reader")->debug("texte du message {}/{} : {}", folder, uid, detail.error().text());
      runtime::post_to_ui([this, alive, generation, index, text = std::move(text)]() mutable {
        if (*alive) complete_message_text(generation, index, std::move(text));
      });
    });
  }
}

void ReaderHandlers::complete_message_text(std::uint64_t generation, std::size_t index, std::optional<std::string> text) {
  if (entries_.view_token() != generation || index >= entries_.entries().size()) return;
  if (text && helpers::trim_whitespace(*text).empty()) text.reset();
  auto& e = entries_.entry(index);
  e.message_text = std::move(text);
  e.message_text_state = 2;
  publish_row(index);
}

void ReaderHandlers::set_change_alert(ReaderEntry& e, const core::CoreError& failure) const {
  e.alert_text = texts::failure_text(texts::language_of(env_.language ? env_.language() : 0), failure);
  e.alert_from_change = true;
}

void ReaderHandlers::set_open_notice(const std::optional<std::string>& load_error) {
  ui::Notice notice;
  if (load_error) {
    notice.text = q(*load_error);
    notice.kind = kReadFailedNotice;
  }
  if (env_.reader_notice) env_.reader_notice(notice);
}

void ReaderHandlers::refresh_open_flags() {
  // A message of the drafts folder is taken up again rather than answered.
  const auto set_draft_open = [this](bool draft) {
    if (env_.composer != nullptr && env_.composer->get_has_draft_to_resume() != draft)
      env_.composer->set_has_draft_to_resume(draft);
  };
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    const auto& e = entries_.entries()[i];
    if (!e.is_primary) continue;
    const bool draft = !drafts_folder_.empty() && e.folder == drafts_folder_;
    set_draft_open(draft);
    if (env_.open_message_marks) env_.open_message_marks(!e.summary.seen, e.summary.flagged);
    // The open message's place and marks, kept with the header for the
    // handlers: read, starred, a draft.
    reader_.set_reader_item_index(static_cast<int>(i));
    reader_.set_header_flag_a(e.summary.seen);
    reader_.set_header_flag_b(e.summary.flagged);
    reader_.set_header_flag_c(draft);
    const auto& subject = e.detail && e.detail->subject ? *e.detail->subject : e.summary.subject.value_or("");
    const auto shown = shown_subject(subject);
    reader_.set_open_subject(q(shown.text));
    reader_.set_open_message_reply_kind(static_cast<ui::SubjectReplyKind>(shown.reply_kind));
    reader_.set_delete_is_permanent(env_.delete_is_permanent && env_.delete_is_permanent());
    return;
  }
  if (env_.open_message_marks) env_.open_message_marks(false, false);
  reader_.set_reader_item_index(-1);
  reader_.set_header_flag_a(false);
  reader_.set_header_flag_b(false);
  reader_.set_header_flag_c(false);
  reader_.set_open_subject({});
  reader_.set_open_message_reply_kind(ui::SubjectReplyKind::None);
  reader_.set_delete_is_permanent(false);
  set_draft_open(false);
}

void ReaderHandlers::message_action(std::size_t index, const std::string& action) {
  if (action == "unread") {
    toggle_seen(index);
  } else if (action == "archive" || action == "delete-copy") {
    take_away(index, action);
  } else if (action == "reply" || action == "forward") {
    auto& entry = entries_.entry(index);
    if (entry.detail) {
      if (env_.compose) env_.compose(*entry.detail, entries_.account_id(), action, entry.quote_text);
      return;
    }
    // A card not read yet (a collapsed one of a conversation, one still
    // loading or one whose read failed): an open draft is brought forward
    // as for any reply; otherwise the message is read for the composer
    // alone.
    if (env_.bring_draft_forward && env_.bring_draft_forward()) return;
    if (action == "reply") reply_load_task(entries_.account_id(), entry.folder, entry.uid, entries_.view_token());
    else forward_load_task(entries_.account_id(), entry.folder, entry.uid, entries_.view_token());
  } else {
    log::get("reader")->warn("action du menu d'un message inconnue : {}", action);
  }
}

void ReaderHandlers::reply_load_task(std::string account_id, std::string folder, std::uint32_t uid,
                                     std::uint64_t view_token) {
  compose_load_task("reply", std::move(account_id), std::move(folder), uid, view_token);
}

void ReaderHandlers::forward_load_task(std::string account_id, std::string folder, std::uint32_t uid,
                                       std::uint64_t view_token) {
  compose_load_task("forward", std::move(account_id), std::move(folder), uid, view_token);
}

void ReaderHandlers::compose_load_task(std::string mode, std::string account_id, std::string folder, std::uint32_t uid,
                                       std::uint64_t view_token) {
  // The message goes to the composer only: the card keeps what it showed
  // (its body, its load state) and its read mark.
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, mode = std::move(mode),
                        account = std::move(account_id), folder = std::move(folder), uid,
                        view_token]() -> boost::asio::awaitable<void> {
    auto detail = co_await open_message(handle, account, folder, uid);
    if (!detail)
      log::get("reader")->warn("{} {}/{} : {}", mode == "reply" ? "réponse" : "transfert", folder, uid,
                               detail.error().text());
    runtime::post_to_ui([this, alive, mode, account, view_token,
                         detail = std::move(detail)]() mutable {
      // Another message opened meanwhile: the answer belongs to one no
      // longer shown.
      if (!*alive || entries_.view_token() != view_token) return;
      if (!detail) {
        if (env_.toast)
          env_.toast(static_cast<std::uint8_t>(texts::NoticeKind::ReadFailed), texts::failure_notice_text(detail.error()));
        return;
      }
      // The composer quotes the message's own text.
      if (env_.compose) env_.compose(*detail, account, mode, {});
    });
  });
}

void ReaderHandlers::toggle_seen(std::size_t index) { flip_mark(index, Mark::Seen); }

namespace {

// Whether the entry is the message at `folder`/`uid`, in its own folder or in
// one of the other folders that hold a copy of it.
template <class Entry>
bool is_copy_of(const Entry& e, const std::string& folder, std::uint32_t uid) {
  return (e.folder == folder && e.uid == uid) ||
         std::ranges::any_of(e.locations, [&](const auto& l) { return l.folder == folder && l.uid == uid; });
}

}  // namespace

void ReaderHandlers::show_star(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                               bool flagged) {
  if (account_id != entries_.account_id()) return;
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    auto& e = entries_.entry(i);
    const bool same = is_copy_of(e, folder, uid);
    if (!same || e.summary.flagged == flagged) continue;
    e.summary.flagged = flagged;
    publish_row(i);
  }
  refresh_open_flags();
}

void ReaderHandlers::show_seen(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                               bool seen) {
  if (account_id != entries_.account_id()) return;
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    auto& e = entries_.entry(i);
    const bool same = is_copy_of(e, folder, uid);
    if (!same) continue;
    if (e.is_primary) marker_.cancel();
    if (e.summary.seen == seen) continue;
    e.summary.seen = seen;
    publish_row(i);
  }
  refresh_open_flags();
}

void ReaderHandlers::toggle_starred() {
  for (std::size_t i = 0; i < entries_.entries().size(); ++i)
    if (entries_.entries()[i].is_primary) flip_mark(i, Mark::Flagged);
}

void ReaderHandlers::flip_mark(std::size_t index, Mark mark) {
  auto& e = entries_.entry(index);
  auto field = [mark](ReaderEntry& entry) -> bool& {
    return mark == Mark::Seen ? entry.summary.seen : entry.summary.flagged;
  };
  const bool value = !field(e);
  // The delayed mark of the opened message must not undo this choice.
  if (mark == Mark::Seen && e.is_primary) marker_.cancel();
  field(e) = value;
  clear_change_alert(e);
  publish_row(index);
  refresh_open_flags();
  const std::string mark_name = mark == Mark::Seen ? "seen" : "flagged";
  if (env_.mark_changed) env_.mark_changed(entries_.account_id(), e.folder, e.uid, mark_name, value);
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, generation = entries_.view_token(),
                        account = entries_.account_id(), folder = e.folder, uid = e.uid, value, mark, mark_name,
                        field]() -> boost::asio::awaitable<void> {
    // Each call named first: g++ 12 mishandles a co_await inside a
    // conditional expression (the result's string was freed early).
    core::Result<void> done;
    if (mark == Mark::Seen) {
      auto task = mark_message_seen(handle, account, folder, uid, value);
      done = co_await std::move(task);
    } else {
      auto task = set_message_flagged(handle, account, folder, uid, value);
      done = co_await std::move(task);
    }
    if (done) co_return;
    log::get("reader")->warn("{} : {}", mark == Mark::Seen ? "marquer lu" : "suivi", done.error().text());
    // The server kept the old state: so does the card, and the user is told.
    runtime::post_to_ui([this, alive, generation, account, folder, uid, value, mark_name, field, failure = done.error()] {
      if (!*alive) return;
      if (env_.mark_changed) env_.mark_changed(account, folder, uid, mark_name, !value);
      if (env_.toast) env_.toast(kUpdateFailedNotice, texts::failure_notice_text(failure));
      if (auto i = entries_.find_entry_for_result(generation, folder, uid)) {
        auto& entry = entries_.entry(*i);
        field(entry) = !value;
        set_change_alert(entry, failure);
        publish_row(*i);
        refresh_open_flags();
      }
    });
  });
}

void ReaderHandlers::take_away(std::size_t index, const std::string& how) {
  auto& e = entries_.entry(index);
  if (clear_change_alert(e)) publish_row(index);
  shim::spawn_detached([this, alive = alive_, handle = env_.handle, generation = entries_.view_token(),
                        account = entries_.account_id(), folder = e.folder, uid = e.uid,
                        how]() -> boost::asio::awaitable<void> {
    core::Result<void> done;
    if (how == "archive") {
      auto archived = co_await archive_message(handle, account, folder, uid);
      if (!archived) done = std::unexpected(std::move(archived.error()));
      // Nowhere to archive it: the message stays where it is, and the user
      // is told that it could not be archived.
      else if (!*archived) {
        runtime::post_to_ui([this, alive] {
          if (*alive && env_.toast) env_.toast(removal_notices("archive").failed, {});
        });
        co_return;
      }
    } else if (how == "destroy") {
      done = co_await destroy_message(handle, account, folder, uid);
    } else {
      auto moved = co_await move_to_trash(handle, account, folder, uid);
      if (!moved) {
        done = std::unexpected(std::move(moved.error()));
      } else if (!*moved) {
        // The trash cannot take it: deleted for good, or nothing, as the
        // user answers.
        runtime::post_to_ui([this, alive, generation, folder, uid] {
          if (*alive) ask_destroy(generation, folder, uid);
        });
        co_return;
      }
    }
    if (!done) {
      log::get("reader")->warn("{} : {}", how, done.error().text());
      // The handlers are read on their own thread only.
      runtime::post_to_ui([this, alive, generation, folder, uid, how, failure = done.error()] {
        if (!*alive) return;
        if (env_.toast) env_.toast(removal_notices(how).failed, texts::failure_notice_text(failure));
        // The message stays: its card says why.
        if (auto i = entries_.find_entry_for_result(generation, folder, uid)) {
          set_change_alert(entries_.entry(*i), failure);
          publish_row(*i);
        }
      });
      co_return;
    }
    runtime::post_to_ui([this, alive, generation, account, folder, uid, how] {
      if (!*alive) return;
      if (const auto kind = removal_notices(how).done; kind != 0 && env_.toast) env_.toast(kind, {});
      taken_away(generation, account, folder, uid);
    });
  });
}

void ReaderHandlers::ask_destroy(std::uint64_t generation, const std::string& folder, std::uint32_t uid) {
  if (!env_.confirm) return;
  env_.confirm(2, [this, alive = alive_, generation, folder, uid] {
    if (!*alive) return;
    if (auto i = entries_.find_entry_for_result(generation, folder, uid)) take_away(*i, "destroy");
  });
}

void ReaderHandlers::taken_away(std::uint64_t generation, const std::string& account, const std::string& folder,
                                std::uint32_t uid) {
  if (auto i = entries_.find_entry_for_result(generation, folder, uid)) {
    // The opened message gone, the reader has nothing left to show; what
    // opens next is the list's to say, told below.
    if (entries_.entries()[*i].is_primary) {
      close();
    } else {
      entries_.remove(*i);
      resend_render_options();
      publish();
    }
  }
  if (env_.removed) env_.removed(account, folder, uid);
}

void ReaderHandlers::open_header_link(const std::string& url) {
  // Only web pages, the scheme written in lower case.
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    log::get("reader")->warn("lien refusé (ni http ni https) : {}", url);
    return;
  }
  if (env_.open_link) env_.open_link(url);
  else mailview::links::open_link_externally(url);
}

void ReaderHandlers::show_given_up_page(std::size_t index) {
  auto& e = entries_.entry(index);
  e.page_given_up = true;
  e.plain_text = e.detail ? given_up_page_text(*e.detail) : std::string();
  e.text_whole = e.loaded_text.isNull() || !e.detail || !e.detail->bodyText || e.detail->bodyText->empty()
                     ? shown_text_of(e.plain_text)
                     : e.loaded_text;
  e.text_fixed_width = false;
  e.shown_as_text = true;
  e.dark_adaptable = false;
  e.dark_applied = false;
  e.text_notice = texts::page_given_up_text(texts::language_of(env_.language ? env_.language() : 0));
  entries_.clear_rendered_page(index);
  e.notice_text.clear();
  publish_row(index);
}

void ReaderHandlers::render_reader_body(std::size_t index) {
  auto& e = entries_.entry(index);
  if (!e.detail) return;
  forget_render_failure(e);
  if (e.page_given_up) {
    show_given_up_page(index);
    return;
  }
  e.text_notice.clear();
  // A large HTML body is read on a worker first (the sanitiser takes about
  // a second for ten megabytes); its render goes on from here when that is
  // done. A plain text, which the reader reads in a few milliseconds a
  // megabyte, shows at once.
  const PreparedBody* prepared = nullptr;
  if (e.detail->bodyHtml && helpers::body_bytes(e.detail->bodyText, e.detail->bodyHtml) > helpers::kBodyReadAtOnceBytes) {
    prepared = prepared_body(index, *e.detail);
    if (prepared == nullptr) return;
  }
  // A mailing-list digest is shown message by message by its own view
  // (the attachment handlers split it): nothing of it is painted.
  if (prepared ? prepared->digest : mailview::digest::split_digest(e.detail->bodyText).has_value()) {
    e.shown_as_text = false;
    e.text_whole.clear();
    e.plain_text = e.detail->bodyText.value_or("");
    e.dark_adaptable = false;
    e.dark_applied = false;
    e.notice_text.clear();
    entries_.reset_render_state(index);
    publish_row(index);
    return;
  }
  auto body = prepared ? prepared->body : choose_body(*e.detail);
  if (!body.html) {
    // Plain text without quotes is shown as text: nothing to paint.
    e.plain_text = std::move(body.plain_text);
    e.text_whole = e.loaded_text.isNull() ? shown_text_of(e.plain_text) : e.loaded_text;
    e.text_fixed_width = body.fixed_width;
    e.shown_as_text = true;
    e.dark_adaptable = false;
    e.dark_applied = false;
    // Nothing is painted: no render counts as started, so the width
    // debounce leaves the thread alone, and a banner of an earlier page's
    // remote content goes with that page.
    entries_.reset_render_state(index);
    e.remote = common::RemoteState{};
    e.notice_text.clear();
    publish_row(index);
    return;
  }
  auto html = std::move(body.html);
  if (env_.prepare_page) env_.prepare_page(index, *html, body.html_unblocked);
  e.shown_as_text = false;
  e.text_whole.clear();
  // A painted page is announced to assistive technology by its text.
  e.plain_text = e.detail->bodyText.value_or("");
  const bool dark_theme = env_.dark_theme && env_.dark_theme();
  const auto dark = dark_mail_css(html, {dark_theme, dark_theme && dark_mail_kept_as_is(env_.handle), e.show_original});
  e.dark_adaptable = dark.adaptable;
  e.dark_applied = dark.applied;
  if (!e.render_worker) {
    auto alive = alive_;
    rr::ResultPoster post = [this, alive](rr::MailViewEvent r) {
      runtime::post_to_ui([this, alive, r = std::move(r)]() mutable {
        if (*alive) apply_rendered_body(std::move(r));
      });
    };
    entries_.attach_render_view(index, std::make_shared<shim::Sender<rr::MailViewRequest>>(
                                           rr::start_mail_view_worker(e.entry_id, std::move(post))));
  }
  const float scale = env_.scale ? env_.scale() : 1.0F;
  const auto request_number = rr::next_render_generation();
  if (e.quote_text.empty() && env_.quote_text_of) e.quote_text = env_.quote_text_of(*e.detail);
  const auto start = entries_.begin_render(index, request_number, scale);
  rr::request::Render render;
  PageTexts texts;
  texts.forwarded_by = reader_.get_forwarded_by_label().toStdString();
  texts.forwarded_message = reader_.get_forwarded_message_label().toStdString();
  texts.subject_label = reader_.get_subject_label().toStdString();
  texts.to_label = reader_.get_to_label().toStdString();
  texts.cc_label = reader_.get_cc_label().toStdString();
  texts.signature_label = reader_.get_signature_label().toStdString();
  texts.language = env_.language ? env_.language() : 0;
  render.options = page_options(texts, *e.detail);
  render.html = dark.html;
  render.generation = start.request_id;
  render.width = start.width;
  render.scale = start.scale;
  render.options->quotes_expanded = e.quotes_shown;
  // A message shown alone keeps its signature in the text; only the cards
  // of a conversation set it apart behind a fold.
  const bool signature_folds = entries_.entries().size() > 1;
  render.options->signature_fold = !signature_folds ? rr::SignatureFold::None
                                   : e.signature_shown ? rr::SignatureFold::Shown
                                                       : rr::SignatureFold::Folded;
  e.sent_signature_folds = signature_folds;
  e.sent_quotes_shown = e.quotes_shown;
  e.sent_signature_shown = e.signature_shown;
  // The window's scale goes on the global with the render that uses it.
  reader_.set_scale_factor(start.scale);
  rr::send_mailview_request(*start.view, rr::request::Scroll{start.view_offset, start.view_offset + start.view_height});
  rr::send_mailview_request(*start.view, std::move(render));
}

const ReaderHandlers::PreparedBody* ReaderHandlers::prepared_body(std::size_t index,
                                                                  const core::records::MailDetail& detail) {
  const auto& e = entries_.entries()[index];
  const std::size_t key = helpers::body_identity(detail.bodyText, detail.bodyHtml);
  if (auto it = prepared_.find(e.entry_id); it != prepared_.end() && it->second.key == key)
    return it->second.ready ? &it->second : nullptr;
  // Only the entries of the pane keep theirs.
  const auto shown = [this](std::uint64_t id) {
    return std::any_of(entries_.entries().begin(), entries_.entries().end(),
                       [id](const ReaderEntry& x) { return x.entry_id == id; });
  };
  std::erase_if(prepared_, [&](const auto& kv) { return !shown(kv.first); });
  PreparedBody waiting;
  waiting.key = key;
  prepared_[e.entry_id] = std::move(waiting);
  (void)shim::spawn_blocking([this, alive = alive_, id = e.entry_id, key, detail] {
    auto done = std::make_shared<PreparedBody>();
    done->key = key;
    done->ready = true;
    done->digest = mailview::digest::split_digest(detail.bodyText).has_value();
    if (!done->digest) done->body = choose_body(detail);
    runtime::post_to_ui([this, alive, id, key, done] {
      if (!*alive) return;
      auto it = prepared_.find(id);
      if (it == prepared_.end() || it->second.key != key || it->second.ready) return;
      it->second = std::move(*done);
      const auto& all = entries_.entries();
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].entry_id != id) continue;
        if (all[i].detail && all[i].load_state == ui::MessageLoadState::Loaded && all[i].view_width > 0)
          render_reader_body(i);
        return;
      }
    });
  });
  return nullptr;
}

void ReaderHandlers::reader_view_release(std::size_t index) {
  auto& e = entries_.entry(index);
  if (!e.render_worker || !e.render_requested) return;
  rr::send_mailview_request(*e.render_worker, rr::request::Clear{});
  entries_.reset_render_state(index);
  images_->drop(e.entry_id);
}

void ReaderHandlers::render_again(std::size_t index) {
  if (index >= entries_.entries().size()) return;
  const auto& e = entries_.entries()[index];
  if (e.load_state == ui::MessageLoadState::Loaded && e.view_width > 0) render_reader_body(index);
}

void ReaderHandlers::toggle_fold(std::size_t index, bool signature) {
  auto& e = entries_.entry(index);
  // The choice is the entry's, painted or not: a page painted later (or
  // the one replacing it) starts with it. Only a page being painted hears
  // of it at once.
  if (signature) {
    e.signature_shown = !e.signature_shown;
    e.signature_fold_chosen = true;
  } else {
    e.quotes_shown = !e.quotes_shown;
  }
  publish_row(index);
  if (e.render_worker && e.render_requested) {
    rr::send_mailview_request(*e.render_worker, rr::request::Fold{e.quotes_shown, e.signature_shown});
    e.sent_quotes_shown = e.quotes_shown;
    e.sent_signature_shown = e.signature_shown;
  }
}

void ReaderHandlers::resend_render_options() {
  // The conversation decides the signature folds the user left alone; a
  // page being painted hears of its new fold at once, one painted later
  // starts with it.
  for (const auto& change : entries_.collect_repeat_flag_changes()) {
    const auto view = entries_.set_repeat_flag(change.index, change.repeated);
    auto& e = entries_.entry(change.index);
    if (view && *view && e.render_requested) {
      rr::send_mailview_request(**view, rr::request::Fold{e.quotes_shown, e.signature_shown});
      e.sent_quotes_shown = e.quotes_shown;
      e.sent_signature_shown = e.signature_shown;
    }
    publish_row(change.index);
  }
  for (std::size_t i = 0; i < entries_.entries().size(); ++i) {
    auto& e = entries_.entry(i);
    if (!e.render_worker || !e.render_requested) continue;
    if (e.sent_quotes_shown == e.quotes_shown && e.sent_signature_shown == e.signature_shown) continue;
    rr::send_mailview_request(*e.render_worker, rr::request::Fold{e.quotes_shown, e.signature_shown});
    e.sent_quotes_shown = e.quotes_shown;
    e.sent_signature_shown = e.signature_shown;
    publish_row(i);
  }
}

void ReaderHandlers::retry(std::size_t index) {
  const auto& e = entries_.entries()[index];
  if (e.load_state != ui::MessageLoadState::Failed) return;
  entries_.entry(index).notice_text.clear();
  if (auto ticket = entries_.begin_entry_body_load(index)) open_message_task(*ticket);
  publish_row(index);
}

void ReaderHandlers::apply_rendered_body(rr::MailViewEvent result) {
  auto index = entries_.find_by_entry_id(result.view_id);
  // The user's own gestures are carried out even when the message left the
  // reader between the click and this turn of the event loop.
  if (auto* copied = std::get_if<rr::result::CopyText>(&result.kind)) {
    if (!copied->text.empty()) clipboard::copy_to_clipboard(copied->text);
    return;
  }
  if (auto* link = std::get_if<rr::result::OpenLink>(&result.kind)) {
    if (link->url == mailview::page::kDisabledLink) {
      if (env_.toast) env_.toast(static_cast<std::uint8_t>(texts::NoticeKind::LinkDisabled), {});
      return;
    }
    if (env_.link_activated) env_.link_activated(index.value_or(entries_.entries().size()), link->url, link->text);
    return;
  }
  if (!index) return;
  if (auto* frame = std::get_if<rr::result::Frame>(&result.kind)) {
    if (!entries_.is_current_request(*index, frame->generation)) return;
    log::get("reader")->debug("{} : mise en page {:.1f} ms, peinture {:.1f} ms, {}\u00d7{}", frame->reason, frame->layout_ms,
                              frame->paint_ms, frame->image_width, frame->image_height);
    const float scale = env_.scale ? env_.scale() : 1.0F;
    reader_.set_scale_factor(scale);
    auto& e = entries_.entry(*index);
    forget_render_failure(e);
    e.notice_text.clear();
    const float band_height = scale > 0 ? static_cast<float>(frame->image_height) / scale : 0;
    e.band_top = frame->window_top;
    e.band_height = band_height;
    e.content_width = frame->page_width;
    e.render_counter += 1;
    // The page lies on paper with 4-px rounded corners, to which its own
    // background keeps.
    round_page_corners(frame->pixels, frame->window_top, frame->document_height, scale, 4,
                       !(e.has_quotes || e.has_signature));
    images_->put(e.entry_id, frame->pixels);
    entries_.store_rendered_page(*index, frame->document_height, e.sent_width, std::move(frame->pixels));
    publish_row(*index);
  } else if (auto* facts = std::get_if<rr::result::StructureFlags>(&result.kind)) {
    if (!entries_.is_current_request(*index, facts->generation)) return;
    auto& e = entries_.entry(*index);
    if (e.has_quotes != facts->has_quotes || e.has_signature != facts->has_signatures) {
      e.has_quotes = facts->has_quotes;
      e.has_signature = facts->has_signatures;
      publish_row(*index);
    }
    resend_render_options();
  } else if (auto* cursor = std::get_if<rr::result::Cursor>(&result.kind)) {
    auto& e = entries_.entry(*index);
    if (e.body_cursor == cursor->shape) return;
    e.body_cursor = cursor->shape;
    publish_row(*index);
  } else if (auto* abandoned = std::get_if<rr::result::RenderAbandoned>(&result.kind)) {
    if (!entries_.is_current_request(*index, abandoned->generation)) return;
    log::get("reader")->warn("page du message abandonnée (mise en page trop longue), affichée en texte");
    show_given_up_page(*index);
  } else if (auto* failed = std::get_if<rr::result::Panicked>(&result.kind)) {
    if (!entries_.is_current_request(*index, failed->generation)) return;
    entries_.clear_rendered_page(*index);
    // Told on the red line under the message's actions, with its other
    // failures; the body then takes no room.
    auto text = texts::render_failed_text(texts::language_of(env_.language ? env_.language() : 0), failed->message);
    auto& e = entries_.entry(*index);
    e.alert_text = text;
    e.alert_from_change = false;
    entries_.set_entry_status_text(*index, std::move(text));
    publish_row(*index);
  }
}

void ReaderHandlers::debounce_mail_view_widths(shim::Clock::Instant now) {
  const float scale = env_.scale ? env_.scale() : 1.0F;
  auto settled = entries_.collect_settled_view_widths(scale, now);
  if (settled.empty()) return;
  reader_.set_scale_factor(scale);
  for (const auto& s : settled) rr::send_mailview_request(*s.view, rr::request::Resize{s.width, s.scale});
}

namespace {

// A row carries the whole text up to this size; past it, the pieces only
// (and the beginning, for assistive technology).
constexpr std::size_t kWholeTextLimit = 64 * 1024;

}  // namespace

namespace {

// The longest automatic-reply text shown under its line, in characters.
// The text is laid out as one wrapped block of the conversation: a reply
// that carries a whole document would hold the window up while it is laid
// out, and the beginning says all an automatic reply has to say.
constexpr std::size_t kAutoReplyTextLimit = 4000;

int signature_state_of(const core::records::MailDetail& d) {
  if (!d.security.signature) return -1;
  return static_cast<int>(d.security.signature->status);
}

// "Name: away until 12/03" for an automatic reply, from its preview, else
// from its text once loaded; empty without a sender to name.
std::string auto_reply_summary(const ReaderEntry& e, int lang) {
  const std::string name = e.summary.fromName.value_or("");
  const std::string address = e.summary.fromAddr.value_or("");
  auto sender = helpers::trim_whitespace(name);
  if (sender.empty()) sender = helpers::trim_whitespace(address);
  if (sender.empty()) return {};
  auto date = find_absence_date(e.summary.snippet);
  if (!date && e.detail && e.detail->bodyText) date = find_absence_date(*e.detail->bodyText);
  return texts::auto_reply_label(texts::language_of(lang), sender, date.value_or(""));
}

// The card's preview: the list's, or the looked-up text of the message
// when the list has none.
std::string card_preview(const ReaderEntry& e) {
  const auto& snippet = e.summary.snippet;
  if (snippet && !helpers::trim_whitespace(*snippet).empty()) return *snippet;
  return e.message_text.value_or(snippet.value_or(""));
}

// The reply's list preview until its text has been loaded; then its plain
// text, or nothing when it has none or could not be loaded.
std::string auto_reply_body(const ReaderEntry& e) {
  if (e.load_state == ui::MessageLoadState::NotRequested || e.load_state == ui::MessageLoadState::Requested) return card_preview(e);
  if (!e.detail || !e.detail->bodyText) return {};
  auto body = std::string(helpers::trim_whitespace(*e.detail->bodyText));
  if (auto cut = helpers::first_chars(body, kAutoReplyTextLimit); cut.size() < body.size()) body = std::string(cut) + "…";
  return body;
}

QString tx(texts::TextKey key, int lang) { return q(std::string(texts::text(key, texts::language_of(lang)))); }

QVariantMap detail_row(int kind, const std::string& text, const std::string& link = {}) {
  return {{QStringLiteral("row_kind"), kind}, {QStringLiteral("row_text"), q(text)}, {QStringLiteral("row_link"), q(link)}};
}

// "9 h 05 chez l'expéditeur (UTC+2)": the time it was where the message
// was written.
std::string sender_time_text(std::int64_t date, std::int32_t offset_minutes, int lang) {
  const std::time_t shifted = static_cast<std::time_t>(date + static_cast<std::int64_t>(offset_minutes) * 60);
  std::tm tm{};
  if (::gmtime_r(&shifted, &tm) == nullptr) return {};
  char minutes[8];
  std::snprintf(minutes, sizeof minutes, "%02d", tm.tm_min);
  return texts::sender_local_time_text(texts::language_of(lang), std::to_string(tm.tm_hour), minutes,
                                       texts::sender_zone_text(offset_minutes));
}

std::int32_t local_offset_minutes(std::int64_t date) {
  const std::time_t t = static_cast<std::time_t>(date);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<std::int32_t>(tm.tm_gmtoff / 60);
}

// Whether the message's inbox category is bulk mail, whose importance
// mark is the sender's marketing rather than news for the user.
bool bulk_category(const std::optional<std::string>& category) {
  return category && (*category == "notifications" || *category == "newsletters" || *category == "promotions");
}

// The facts of the details panel: the author's address when the header
// shows a name for it, the recipients ("—" when none is listed), who sent
// on the author's behalf, the list, the importance (not for bulk mail) and
// the sender's time when it is not ours. A list whose archive is a web page
// links to it.
QVariantList detail_rows_of(const core::records::MailDetail& d, const std::optional<std::string>& category, int lang) {
  using helpers::trim_whitespace;
  // A display name when it says something, else the address.
  QVariantList rows;
  if (d.from && d.from->name && !trim_whitespace(*d.from->name).empty()) rows.push_back(detail_row(2, d.from->addr));
  rows.push_back(detail_row(0, d.to.empty() ? std::string("\u2014") : helpers::joined_address_labels(d.to)));
  if (!d.cc.empty()) rows.push_back(detail_row(1, helpers::joined_address_labels(d.cc)));
  const auto l = texts::language_of(lang);
  // A Sender header naming the author itself tells nothing more. Both are
  // shown by address: the names are the sender's to choose, and a name
  // could pass the relay off as someone else.
  if (d.from && d.meta.sender && d.meta.sender->addr != d.from->addr)
    rows.push_back(detail_row(3, texts::sent_on_behalf_text(l, d.meta.sender->addr, d.from->addr)));
  if (const auto& list = d.meta.list) {
    std::string name;
    for (const auto* part : {&list->name, &list->id, &list->post}) {
      if (*part && !trim_whitespace(**part).empty()) {
        name = std::string(trim_whitespace(**part));
        break;
      }
    }
    std::string link(list->archive ? trim_whitespace(*list->archive) : std::string_view());
    if (!link.starts_with("http://") && !link.starts_with("https://")) link.clear();
    if (!name.empty()) rows.push_back(detail_row(4, texts::mailing_list_label(l, name, !link.empty()), link));
  }
  if (!bulk_category(category) && (d.meta.priority == "high" || d.meta.priority == "low"))
    rows.push_back(detail_row(5, texts::importance_label(l, d.meta.priority == "high")));
  if (d.date && d.meta.tzOffset && *d.meta.tzOffset != local_offset_minutes(*d.date)) {
    if (auto text = sender_time_text(*d.date, *d.meta.tzOffset, lang); !text.empty())
      rows.push_back(detail_row(6, text));
  }
  return rows;
}

ui::ReaderEntry row_of(const ReaderEntry& e, int index, int lang, std::size_t count) {
  const bool single = count < 2;
  ui::ReaderEntry r;
  r.index = index;
  r.status_index = index;
  r.single = single;
  r.collapsed = !e.shown_expanded() && !e.collapsed_auto_reply;
  r.unframed = single && !e.collapsed_auto_reply;
  r.full_view = e.is_primary;
  r.accented = e.from_me;
  const auto color = helpers::palette_color(list::avatar_key(e.summary));
  r.avatar_color = QColor(color.red, color.green, color.blue);
  // The listed message's own flag; the attachment handlers add the files
  // a loaded message lists (not its inline pictures, packages or
  // invitation file).
  r.has_attachments = e.summary.hasAttachments;
  if (e.detail) {
    r.shield_code = signature_state_of(*e.detail);
    r.lock_code = e.detail->security.encryption ? 3 : -1;
    r.decrypting = e.decrypt_state == 1;
    r.decrypted = e.decrypt_state == 2;
    // OpenPGP waits for the user (it may ask for a passphrase) and stays
    // offered while it runs and after a failure; S/MIME decrypts by itself
    // and shows its own line meanwhile.
    const auto& enc = e.detail->security.encryption;
    r.decrypt_offered = enc && enc->scheme == core::records::Scheme::Openpgp && enc->canDecrypt && !r.decrypted;
    r.show_decrypting_line = r.decrypting && !r.decrypt_offered;
    r.certificate_import_offered = e.certificate_import_offered;
    const auto l = texts::language_of(lang);
    const auto notices = build_security_chips(*e.detail, e.decrypted_unprotected, l);
    r.warning_title = q(notices.security_summary);
    r.warning_danger = notices.has_security_warning;
    QVariantList reasons;
    for (const auto& c : notices.chips)
      reasons.push_back(QVariantMap{{QStringLiteral("title"), q(c.title)}, {QStringLiteral("detail"), q(c.detail)}});
    r.warning_reasons = reasons;
    if (const auto& enc = e.detail->security.encryption) {
      const std::string scheme = enc->scheme == core::records::Scheme::Openpgp ? "OpenPGP" : "S/MIME";
      r.encryption_level = e.decrypted_unprotected ? 1 : 3;
      r.encryption_text = q(e.decrypted_unprotected ? texts::encryption_description(l, scheme)
                                                    : texts::encryption_label(l, scheme));
    }
    if (e.detail->security.signature) {
      const auto line = signature_line(*e.detail->security.signature, l);
      r.signature_kind = line.kind;
      r.signature_text = q(line.text);
    }
  }
  // The header: badges that say what the checks found (the words of the
  // pills), the details, an offer whose date passed.
  r.shield_title = r.signature_text;
  r.lock_title = r.encryption_text;
  r.details_shown = e.details_open;
  // The details belong to the message opened, alone or in its
  // conversation; the other messages of a conversation show their header
  // without them.
  if (e.detail && (single || e.is_primary)) {
    QVariantList details = detail_rows_of(*e.detail, e.summary.category, lang);
    // A message filed in several folders (a label server keeps one copy
    // per label) names them all after its other details.
    if (const auto folders = copy_folder_names(e.locations); folders.size() > 1) {
      std::string text;
      for (const auto& f : folders) text += (text.empty() ? "" : ", ") + f;
      details.push_back(detail_row(7, text));
    }
    r.detail_rows = details;
  }
  const std::int64_t now = shim::clock().unix_millis() / 1000;
  // The offer's end is the loaded message's own (its Expires header); a
  // value of 0 or before 1970 names no end.
  const auto expires = e.detail ? e.detail->meta.expires : std::nullopt;
  if (e.is_primary && expires && *expires > 0 && now >= *expires) {
    r.expiry_text = q(texts::offer_expired_text(texts::language_of(lang),
                                                texts::format_long_datetime(expires, static_cast<std::uint8_t>(lang))));
    r.offer_archive = true;
    r.offer_trash = true;
  }
  if (e.collapsed_auto_reply) {
    r.auto_reply_summary = q(auto_reply_summary(e, lang));
    r.auto_reply_text = q(auto_reply_body(e));
  }
  r.entry_id = QString::number(e.entry_id);
  r.seen = e.summary.seen;
  r.primary = e.is_primary;
  r.expanded = e.shown_expanded();
  r.collapsed_auto_reply = e.collapsed_auto_reply;
  r.from_me = e.from_me;
  const auto address = e.summary.fromAddr.value_or("");
  const auto name = e.summary.fromName.value_or("");
  // A name of blanks names no one: the address stands for the sender.
  const bool named = !helpers::trim_whitespace(name).empty();
  r.from_name = q(named ? name : address);
  r.from_detail = q(address);
  r.avatar_text = q(helpers::avatar_initials(name.empty() ? std::nullopt : std::optional<std::string_view>(name),
                                             std::optional<std::string_view>(address)));
  r.subject = q(e.detail && e.detail->subject ? *e.detail->subject : e.summary.subject.value_or(""));
  r.snippet = q(card_preview(e));
  // The card is dated as the list dated the message; a listed message
  // without a date takes the loaded message's own.
  const auto when = e.summary.receivedAt ? e.summary.receivedAt : e.detail ? e.detail->date : std::nullopt;
  r.aside_text = q(texts::format_long_datetime(when, static_cast<std::uint8_t>(lang)));
  r.short_date_text = q(texts::format_day_time(when, static_cast<std::uint8_t>(lang)));
  // A collapsed message sums itself up: who wrote it and when on its line,
  // the start of its text in the box it unfolds.
  r.card_title = e.from_me ? q(texts::me_label(texts::language_of(lang)))
                 : !r.from_name.isEmpty() ? r.from_name
                                          : tx(texts::TextKey::SharedTexts_unknown_sender_text, lang);
  r.card_meta = r.aside_text;
  r.card_detail = r.snippet;
  if (e.detail) {
    r.to_text = q(helpers::joined_address_labels(e.detail->to));
    r.cc_text = q(helpers::joined_address_labels(e.detail->cc));
  }
  r.load_state = e.load_state;
  r.notice_text = q(e.notice_text);
  r.alert_text = q(e.alert_text);
  if (!e.page.isNull())
    r.body_source = QStringLiteral("image://%1/%2/%3").arg(QLatin1String(kBodyImageProvider)).arg(e.entry_id).arg(e.render_counter);
  r.band_top = e.band_top;
  r.band_height = e.band_height;
  r.page_height = e.page_height;
  r.page_content_width = e.content_width;
  r.dark_adaptable = e.dark_adaptable;
  r.dark_applied = e.dark_applied;
  // A long text reaches the view in pieces only; the whole of it would be
  // converted again at every change of the row.
  r.plain_text = e.plain_text.size() <= kWholeTextLimit ? q(e.plain_text)
                                                         : q(std::string(helpers::first_chars(e.plain_text, kWholeTextLimit)));
  r.text_whole = e.shown_as_text ? e.text_whole : QString();
  r.text_fixed_width = e.text_fixed_width;
  r.text_shown = e.shown_as_text;
  r.text_notice = q(e.text_notice);
  const bool painted = !e.shown_as_text && !e.page.isNull();
  r.has_quoted_text = painted && e.has_quotes;
  r.has_signature = painted && e.has_signature;
  r.quoted_text_shown = e.quotes_shown;
  r.signature_shown = e.signature_shown;
  r.body_cursor = e.body_cursor;
  r.remote_content = common::remote_content_map(e.remote);
  // Every message is announced by its place among those shown, the one
  // opened alone as well ("Message 1 of 1"), by the word for the user when
  // it is the user's own, and by its day.
  {
    const auto l = texts::language_of(lang);
    const auto from = e.from_me ? texts::me_label(l) : (named ? name : address);
    r.accessible_label = q(texts::conversation_position_text(l, std::to_string(index + 1), std::to_string(count), from,
                                                             texts::format_long_date(when, static_cast<std::uint8_t>(lang))));
  }
  return r;
}

}  // namespace

void ReaderHandlers::publish() {
  entries_.refresh_display_list();
  const int lang = env_.language ? env_.language() : 0;
  std::vector<ui::ReaderEntry> rows;
  for (const auto& d : entries_.display_list()) {
    if (d.entry) {
      rows.push_back(decorated(
          *d.entry, row_of(entries_.entries()[*d.entry], static_cast<int>(*d.entry), lang, entries_.entries().size()),
          lang));
    } else {
      ui::ReaderEntry fold;
      fold.hidden_count = static_cast<int>(d.folded.size());
      rows.push_back(fold);
    }
  }
  // The facts about the whole list come before the rows, so that a view
  // laying the new rows out already reads them: the number of messages,
  // whether a delete of the opened one is for good (it lies in the trash,
  // or its account has none), and the window's scale, before any page is
  // sent (a message shown as text paints nothing and still reports it).
  reader_.set_conversation_size(static_cast<int>(entries_.entries().size()));
  reader_.set_delete_is_permanent(entries_.primary() != nullptr && env_.delete_is_permanent &&
                                  env_.delete_is_permanent());
  reader_.set_scale_factor(env_.scale ? env_.scale() : 1.0F);
  if (auto* model = dynamic_cast<ui::RowModel<ui::ReaderEntry>*>(reader_.get_reader_rows())) {
    // The same entries in the same places (a message opened or closed in
    // place, say): only the rows that changed are replaced, so the others
    // keep their parts and what those hold (a hover, an unfolded line).
    // Anything else is a new list.
    const auto& old_rows = model->rows();
    bool same_places = old_rows.size() == rows.size();
    for (std::size_t pos = 0; same_places && pos < rows.size(); ++pos)
      same_places = old_rows[pos].index == rows[pos].index && old_rows[pos].entry_id == rows[pos].entry_id;
    if (same_places) {
      for (std::size_t pos = 0; pos < rows.size(); ++pos) model->set_row(static_cast<int>(pos), std::move(rows[pos]));
    } else {
      model->set_rows(std::move(rows));
    }
  }
  // The entry the reader is on is the opened message; none while closed.
  int current = -1;
  for (std::size_t i = 0; i < entries_.entries().size(); ++i)
    if (entries_.entries()[i].is_primary) current = static_cast<int>(i);
  reader_.set_current_entry_key(current);
}

void ReaderHandlers::publish_row(std::size_t index) {
  auto* model = dynamic_cast<ui::RowModel<ui::ReaderEntry>*>(reader_.get_reader_rows());
  if (model == nullptr) return;
  const int lang = env_.language ? env_.language() : 0;
  const auto& display = entries_.display_list();
  for (std::size_t pos = 0; pos < display.size(); ++pos) {
    if (display[pos].entry == index) {
      auto row = decorated(index, row_of(entries_.entries()[index], static_cast<int>(index), lang,
                                         entries_.entries().size()),
                           lang);
      model->set_row(static_cast<int>(pos), std::move(row));
      return;
    }
  }
}

namespace {

// An expired offer can be archived only where archiving means something:
// not on an account that receives by POP3 (no server folders), not from the
// archive itself.
bool offer_archivable(const std::string& account_id, const std::string& folder) {
  bool archivable = true;
  state::ui_state().with([&](const state::UiState& u) {
    for (const auto& a : u.accounts)
      if (a.account_id == account_id && a.pop3) archivable = false;
    if (auto it = u.folders_by_account.find(account_id); it != u.folders_by_account.end()) {
      for (const auto& f : it->second)
        if (f.name == folder && f.role == core::records::FolderRole::Archive) archivable = false;
    }
  });
  return archivable;
}

}  // namespace

ui::ReaderEntry ReaderHandlers::decorated(std::size_t index, ui::ReaderEntry row, int language) const {
  if (row.offer_archive) row.offer_archive = offer_archivable(entries_.account_id(), entries_.entries()[index].folder);
  // Where a delete would be for good (the message already in the trash, an
  // account without one) the offer row does not put it one click away.
  if (row.offer_trash) row.offer_trash = !(env_.delete_is_permanent && env_.delete_is_permanent());
  for (const auto& [key, decorate] : decorators_) decorate(index, entries_.entries()[index], row, language);
  return row;
}

void ReaderHandlers::tell_opened() {
  for (const auto& hook : opened_hooks_) hook();
}

}  // namespace kelv::app::reader
