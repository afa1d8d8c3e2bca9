#include "app/attachments/attachment_handlers.h"

#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <functional>

#include "app/attachments/pdf_viewer.h"
#include "app/helpers/body_identity.h"
#include "app/texts/date_texts.h"
#include "app/runtime/ui_post.h"
#include "app/shell/eml_file.h"
#include "app/texts/catalogue.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals.h"
#include "app/ui/qt_text.h"
#include "core/commands/messages/attachment_content.h"
#include "core/state/app_state.h"
#include "mailview/links/open_external.h"
#include "net/url.h"
#include "shim/app_handle.h"
#include "shim/fatal.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::attachments {

namespace {

std::size_t body_key(const core::records::MailDetail& d) { return helpers::body_identity(d.bodyText, d.bodyHtml); }

// Keeps the remembered parts of at most this many messages.
constexpr std::size_t kRememberedParts = 64;

// A model for a card's files. The window's views may still hold it when
// its message is dropped: it goes at the next turn of the event loop, once
// the cards that carried it are made again, and never with the views' own
// script objects.
std::shared_ptr<AttachmentRowsModel> make_rows_model() {
  auto* model = new AttachmentRowsModel;
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  return std::shared_ptr<AttachmentRowsModel>(model, [](AttachmentRowsModel* m) { m->deleteLater(); });
}

}  // namespace

AttachmentHandlers::AttachmentHandlers(ui::Reader& reader, reader::ReaderHandlers& handlers,
                                       AttachmentEnvironment env)
    : reader_(reader), handlers_(handlers), reader_alive_(handlers.alive()), env_(std::move(env)) {
  if (env_.temp_root.empty()) env_.temp_root = system_temp_root();
}

AttachmentHandlers::~AttachmentHandlers() {
  *alive_ = false;
  if (*reader_alive_ && decorator_key_ != 0) handlers_.remove_row_decorator(decorator_key_);
}

void AttachmentHandlers::install() {
  // The callbacks stay with the global: they do nothing once these
  // handlers are gone.
  auto guarded = [this, alive = alive_](auto fn) {
    return [this, alive, fn](auto... args) {
      if (*alive) fn(this, args...);
    };
  };
  using H = AttachmentHandlers;
  reader_.on_save_attachment(guarded([](H* h, int entry, int index) { h->action(entry, index, AttachmentAction::Save); }));
  reader_.on_open_attachment(guarded([](H* h, int entry, int index) { h->action(entry, index, AttachmentAction::Open); }));
  reader_.on_preview_attachment(
      guarded([](H* h, int entry, int index) { h->action(entry, index, AttachmentAction::Preview); }));
  reader_.on_open_online_attachment(
      guarded([](H* h, const QString& url) { h->open_online_attachment(url.toStdString()); }));
  reader_.on_toggle_digest_section(guarded([](H* h, int entry, int part) { h->toggle_digest_part(entry, part); }));
  reader_.on_reply_to_digest_entry(guarded([](H* h, int entry, int part) { h->reply_to_digest_entry(entry, part); }));
  reader_.on_risky_open_answer(guarded([](H* h, bool open) { h->answer_risky_open(open); }));
  reader_.on_retry_attachment(guarded([](H* h, int entry) { h->retry(entry); }));
  decorator_key_ = handlers_.add_row_decorator(
      [this](std::size_t, const reader::ReaderEntry& entry, ui::ReaderEntry& row, int language) {
        decorate(entry, row, language);
      });
}

AttachmentHandlers::Parts& AttachmentHandlers::parts_of(const reader::ReaderEntry& entry,
                                                        const core::records::MailDetail& detail) {
  const auto key = body_key(detail);
  auto found = parts_.find(entry.entry_id);
  if (found != parts_.end() && found->second.key == key) return found->second;
  if (found == parts_.end() && parts_.size() >= kRememberedParts) {
    std::erase_if(parts_, [this](const auto& kv) { return !entry_position(kv.first); });
  }
  Parts& p = parts_[entry.entry_id];
  p = Parts{};
  p.key = key;
  // Only a body whose message has a file with a content id is read for
  // the ids it shows.
  const bool read_ids =
      detail.bodyHtml && std::ranges::any_of(detail.attachments, [](const auto& a) { return a.contentId.has_value(); });
  auto read = [read_ids](const std::optional<std::string>& html, const std::optional<std::string>& text) {
    Parts r;
    r.digest = mailview::digest::split_digest(text);
    r.folds = r.digest ? initial_folds(*r.digest) : DigestFolds{};
    r.links = find_cloud_links(html, text);
    if (read_ids && html) r.inline_ids = inline_content_ids(*html);
    return r;
  };
  if (helpers::body_bytes(detail.bodyText, detail.bodyHtml) <= helpers::kBodyReadAtOnceBytes) {
    Parts r = read(detail.bodyHtml, detail.bodyText);
    p.digest = std::move(r.digest);
    p.folds = std::move(r.folds);
    p.links = std::move(r.links);
    p.inline_ids = std::move(r.inline_ids);
    return p;
  }
  // A large body is read on a worker: the scans take time in proportion to
  // it, and the window must keep answering meanwhile.
  p.ready = false;
  (void)shim::spawn_blocking([this, alive = alive_, read, id = entry.entry_id, key, html = detail.bodyHtml,
                              text = detail.bodyText]() mutable {
    auto result = std::make_shared<Parts>(read(html, text));
    runtime::post_to_ui([this, alive, id, key, result] {
      if (!*alive) return;
      auto found = parts_.find(id);
      if (found == parts_.end() || found->second.key != key || found->second.ready) return;
      result->key = key;
      found->second = std::move(*result);
      if (auto position = entry_position(id); position && *reader_alive_) handlers_.republish(*position);
    });
  });
  return p;
}

void AttachmentHandlers::decorate(const reader::ReaderEntry& entry, ui::ReaderEntry& row, int language) {
  QVariantList files;
  QVariantList online;
  row.attachment_error = QString();
  if (!entry.detail) {
    row.attachments = files;
    row.online_attachments = online;
    row.digest = digest_record(std::nullopt, {}, static_cast<std::uint8_t>(language));
    return;
  }
  if (auto failed = failures_.find(entry.entry_id); failed != failures_.end()) {
    const auto lang = texts::language_of(language);
    // A file that could not be fetched says so; one fetched that still
    // would not open says that.
    const auto heading = failed->second.download_failed ? texts::TextKey::WindowTexts_download_failed_text
                                                        : texts::TextKey::SharedTexts_attachment_open_failed_text;
    row.attachment_error = q(texts::with_detail(lang, texts::text(heading, lang), failed->second.reason));
  }
  const auto& detail = *entry.detail;
  // The body's parts first: a large one is read on a worker, and its files
  // are listed once that is done.
  Parts& parts = parts_of(entry, detail);
  if (parts.ready && (parts.file_rows_language != language || parts.file_rows_of != &detail)) {
    if (!parts.file_rows) parts.file_rows = make_rows_model();
    parts.file_indices = visible_attachment_indices(detail, parts.inline_ids);
    std::vector<AttachmentRowData> rows;
    rows.reserve(parts.file_indices.size());
    for (auto i : parts.file_indices) {
      const auto& a = detail.attachments[i];
      const auto [unit, number] = texts::format_size_short(a.size, static_cast<std::uint8_t>(language));
      rows.push_back({q(a.name), q(number), unit, attachment_kind(a.name, a.mime), busy_.contains({entry.entry_id, i}),
                      env_.pdf != nullptr && is_previewable(a.name, a.mime)});
    }
    parts.file_rows->set_rows(std::move(rows));
    parts.file_rows_language = language;
    parts.file_rows_of = &detail;
  }
  const bool has_files = parts.ready && parts.file_rows && parts.file_rows->count() > 0;
  // No model for a message without files: the card's list is not made.
  row.attachments = has_files ? QVariant::fromValue(static_cast<QObject*>(parts.file_rows.get())) : QVariant(files);
  for (const auto& link : cloud_link_rows(parts.links)) {
    online.push_back(QVariantMap{{QStringLiteral("detail"), q(link.host)},
                                 {QStringLiteral("name"), q(link.label)},
                                 {QStringLiteral("service"), q(link.provider)},
                                 {QStringLiteral("url"), q(link.url)}});
  }
  row.online_attachments = online;
  row.digest = digest_record(parts.digest, parts.folds, static_cast<std::uint8_t>(language));
  // The paperclip of the card counts the files its list shows: a picture
  // the text shows, a secure-transfer package (its own card) or the
  // invitation's calendar file is no attachment to the reader.
  row.has_attachments = entry.summary.hasAttachments || has_files;
}

std::optional<std::size_t> AttachmentHandlers::entry_position(std::uint64_t entry_id) const {
  const auto& all = handlers_.entries().entries();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].entry_id == entry_id) return i;
  return std::nullopt;
}

void AttachmentHandlers::action(int entry_index, int row, AttachmentAction action) {
  const auto& all = handlers_.entries().entries();
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= all.size()) return;
  const auto& e = all[static_cast<std::size_t>(entry_index)];
  if (!e.detail) return;
  // The rows as the card lists them.
  const Parts& parts = parts_of(e, *e.detail);
  const std::vector<std::size_t> none;
  // The rows are those of the detail the card was last decorated with.
  const auto& visible = parts.ready && parts.file_rows_of == &*e.detail ? parts.file_indices : none;
  if (row < 0 || static_cast<std::size_t>(row) >= visible.size()) {
    // Past every file of the message: nothing to try again.
    complete_attachment_fetch({e.entry_id, e.detail->attachments.size()}, {action, true, false, "pièce jointe introuvable", {}, {}, {}});
    return;
  }
  const auto attachment = visible[static_cast<std::size_t>(row)];
  if (busy_.contains({e.entry_id, attachment})) return;
  // A program or a script is never opened from the mail, only saved; any
  // other type not known to be a plain document is opened only once the
  // user agreed; an attached message is shown by the program itself.
  const auto& a = e.detail->attachments[attachment];
  if (action == AttachmentAction::Open && !is_attached_message(a)) {
    if (is_risky_file_type(a.name)) {
      refuse_open(a.name);
      return;
    }
    if (!opens_without_asking(a.name)) {
      risky_ = Target{e.entry_id, attachment};
      reader_.set_risky_open_name(q(a.name));
      return;
    }
  }
  start(static_cast<std::size_t>(entry_index), attachment, action);
}

void AttachmentHandlers::answer_risky_open(bool open) {
  auto target = risky_;
  risky_.reset();
  reader_.set_risky_open_name(QString());
  if (!open || !target) return;
  if (auto position = entry_position(target->entry_id)) start(*position, target->attachment, AttachmentAction::Open);
}

void AttachmentHandlers::retry(int entry_index) {
  const auto& all = handlers_.entries().entries();
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= all.size()) return;
  const auto& e = all[static_cast<std::size_t>(entry_index)];
  auto found = failures_.find(e.entry_id);
  if (found == failures_.end()) return;
  const Failure failure = found->second;
  failures_.erase(found);
  // The message may have been read again meanwhile: its file must still be
  // there.
  if (!e.detail || failure.attachment >= e.detail->attachments.size()) {
    handlers_.republish(static_cast<std::size_t>(entry_index));
    return;
  }
  if (!busy_.contains({e.entry_id, failure.attachment}))
    start(static_cast<std::size_t>(entry_index), failure.attachment, failure.action);
  // The line of the failure goes.
  handlers_.republish(static_cast<std::size_t>(entry_index));
}

void AttachmentHandlers::fail_on_strip(Target target, AttachmentAction action, std::string reason,
                                       bool download_failed) {
  // Entries the reader no longer shows keep nothing.
  std::erase_if(failures_, [this](const auto& kv) { return !entry_position(kv.first); });
  failures_[target.entry_id] = Failure{target.attachment, action, std::move(reason), download_failed};
  if (auto position = entry_position(target.entry_id)) handlers_.republish(*position);
}

void AttachmentHandlers::set_busy(Target target, bool busy) {
  if (busy) busy_.insert({target.entry_id, target.attachment});
  else busy_.erase({target.entry_id, target.attachment});
  // Only the file's own row changes: the card is not made again.
  auto p = parts_.find(target.entry_id);
  if (p == parts_.end() || !p->second.file_rows) return;
  const auto& indices = p->second.file_indices;
  const auto at = std::lower_bound(indices.begin(), indices.end(), target.attachment);
  if (at != indices.end() && *at == target.attachment)
    p->second.file_rows->set_busy(static_cast<std::size_t>(at - indices.begin()), busy);
}

boost::asio::awaitable<core::Result<std::string>> attachment_base64(shim::AppHandle handle, std::string account,
                                                                   std::string folder, std::uint32_t uid,
                                                                   std::size_t index, std::string name,
                                                                   std::optional<std::string> inline_content) {
  if (inline_content) co_return std::move(*inline_content);
  // Start-up registers the state before any message shows: without it the
  // program was wired wrongly, and stops.
  if (!handle.valid()) shim::fatal("AppHandle");
  auto& state = core::state::app_state(handle);
  auto fetching = core::commands::messages::get_attachment_content(state, std::move(account), std::move(folder), uid,
                                                                    index, std::move(name));
  co_return co_await std::move(fetching);
}

void AttachmentHandlers::start(std::size_t entry, std::size_t attachment, AttachmentAction action) {
  const auto& e = handlers_.entries().entries()[entry];
  // A web page's question may be answered after the message was read
  // again: its file must still be there.
  if (!e.detail || attachment >= e.detail->attachments.size()) return;
  const auto& a = e.detail->attachments[attachment];
  const Target target{e.entry_id, attachment};
  // A new attempt replaces the offer to try the last one again.
  bool card_changed = failures_.erase(e.entry_id) > 0;
  // Saving one of its files starts afresh on the message: the line that
  // told why its last operation failed goes.
  if (action == AttachmentAction::Save) {
    auto& changed = handlers_.mutable_entries().entry(entry);
    card_changed = card_changed || !changed.alert_text.empty();
    changed.alert_text.clear();
    changed.alert_from_change = false;
  }
  const bool as_message = action == AttachmentAction::Open && is_attached_message(a);
  // Checked again here for a retry: the message may have been read anew
  // with a program at this place. Refused before the tile turns busy, as
  // nothing will run to free it.
  if (action == AttachmentAction::Open && !as_message && is_risky_file_type(a.name)) {
    refuse_open(a.name);
    handlers_.republish(entry);
    return;
  }
  set_busy(target, true);
  // The tile's busy state is its row's alone; the rest of the card is made
  // again only when it changed.
  if (card_changed) handlers_.republish(entry);
  shim::spawn_detached([this, alive = alive_, target, action, as_message, handle = env_.handle,
                        account = handlers_.entries().account_id(), folder = e.folder, uid = e.uid, name = a.name,
                        inline_content = a.contentBase64, dialog = env_.save_dialog, opener = env_.opener,
                        temp_root = env_.temp_root]() -> boost::asio::awaitable<void> {
    Outcome o;
    o.action = action;
    o.name = name;
    auto post = [this, alive, target](Outcome outcome) {
      runtime::post_to_ui([this, alive, target, outcome = std::move(outcome)]() mutable {
        if (*alive) complete_attachment_fetch(target, std::move(outcome));
      });
    };
    auto getting = attachment_base64(handle, account, folder, uid, target.attachment, name, inline_content);
    auto content = co_await std::move(getting);
    if (!content) {
      o.failed = true;
      o.download_failed = true;
      o.text = content.error().text();
      post(std::move(o));
      co_return;
    }
    const std::string base64 = std::move(*content);
    auto bytes = decode_attachment(base64);
    if (!bytes) {
      o.failed = true;
      o.text = bytes.error();
      post(std::move(o));
      co_return;
    }
    if (action == AttachmentAction::Preview) {
      o.bytes = std::move(*bytes);
    } else if (as_message) {
      auto reading = shim::spawn_blocking([data = std::move(*bytes)] {
        return shell::parse_eml_bytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
      });
      auto read = co_await reading.join();
      if (!read || !*read) {
        o.failed = true;
        o.text = read ? read->error() : std::string("ouverture interrompue");
      } else {
        o.message = std::make_shared<const shell::EmlContent>(std::move(**read));
      }
    } else if (action == AttachmentAction::Open) {
      auto opening = shim::spawn_blocking([name, data = std::move(*bytes), temp_root, opener] {
        return open_bytes_externally(name, data, temp_root, opener);
      });
      auto opened = co_await opening.join();
      if (!opened || !*opened) {
        o.failed = true;
        o.text = opened ? opened->error() : std::string("ouverture interrompue");
      } else {
        o.text = **opened;
      }
    } else {
      auto saving = save_bytes_to_file(name, std::move(*bytes), dialog);
      auto saved = co_await std::move(saving);
      if (saved.kind == SaveOutcome::Kind::Failed) {
        o.failed = true;
        o.text = saved.error;
      } else if (saved.kind == SaveOutcome::Kind::Cancelled) {
        o.cancelled = true;
      } else {
        o.text = saved.path;
      }
    }
    post(std::move(o));
  });
}

void AttachmentHandlers::refuse_open(const std::string& name) {
  log::get("attachments")->warn("pièce jointe {} : type de fichier à enregistrer avant de l'ouvrir", name);
  if (env_.notify)
    env_.notify(ui::Notice{QStringLiteral("att-open-refused"), q(name), static_cast<int>(texts::NoticeKind::BatchResult)}, 1);
}

void AttachmentHandlers::complete_attachment_fetch(Target target, Outcome outcome) {
  set_busy(target, false);
  // The reader shows another message now (every opening makes new
  // entries): what was fetched for the one left opens no viewer or window
  // over it and tells nothing about it.
  if (!entry_position(target.entry_id)) {
    if (outcome.failed) log::get("attachments")->warn("pièce jointe {} : {}", outcome.name, outcome.text);
    return;
  }
  auto notify = [this](const char* kind, const std::string& detail) {
    if (env_.notify)
      env_.notify(ui::Notice{QString::fromLatin1(kind), q(detail), static_cast<int>(texts::NoticeKind::BatchResult)}, 1);
  };
  if (outcome.failed) {
    log::get("attachments")->warn("pièce jointe {} : {}", outcome.name, outcome.text);
    // A save failure is told once; an open stays on the strip to be tried
    // again.
    if (outcome.action == AttachmentAction::Save) notify("att-save-failed", outcome.text);
    else fail_on_strip(target, outcome.action, std::move(outcome.text), outcome.download_failed);
    return;
  }
  if (outcome.action == AttachmentAction::Save && !outcome.cancelled) notify("att-saved", outcome.text);
  if (outcome.message) {
    const bool shown = env_.show_message ? env_.show_message(*outcome.message, outcome.name)
                                         : shell::show_eml_content(*outcome.message, outcome.name);
    if (!shown) fail_on_strip(target, AttachmentAction::Open, "fenêtre de message indisponible");
  }
  if (outcome.action == AttachmentAction::Preview && env_.pdf != nullptr)
    env_.pdf->open_document(std::move(outcome.bytes), outcome.name);
}

void AttachmentHandlers::toggle_digest_part(int entry_index, int part) {
  const auto& all = handlers_.entries().entries();
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= all.size()) return;
  const auto& e = all[static_cast<std::size_t>(entry_index)];
  if (!e.detail) return;
  Parts& p = parts_of(e, *e.detail);
  if (!p.digest || !toggle_part(p.folds, part)) return;
  handlers_.republish(static_cast<std::size_t>(entry_index));
}

void AttachmentHandlers::reply_to_digest_entry(int entry_index, int part) {
  const auto& all = handlers_.entries().entries();
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= all.size()) return;
  const auto& e = all[static_cast<std::size_t>(entry_index)];
  if (!e.detail) return;
  const Parts& p = parts_of(e, *e.detail);
  if (!p.digest || part < 0 || static_cast<std::size_t>(part) >= p.digest->messages.size()) return;
  const auto& item = p.digest->messages[static_cast<std::size_t>(part)];
  const int language = env_.language ? env_.language() : 0;
  handlers_.compose_digest_reply(digest_entry_message(item),
                                 item.date ? shown_date(item.date, static_cast<std::uint8_t>(language)).toStdString()
                                           : std::string(),
                                 mailview::digest::digest_sender_name(item.from));
}

void AttachmentHandlers::open_online_attachment(const std::string& url) {
  // Only web links leave the program from a tile.
  auto parsed = net::parse_url(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
    log::get("attachments")->warn("lien refusé : {}", url.substr(0, 200));
    return;
  }
  if (env_.open_url) env_.open_url(url);
  else mailview::links::open_link_externally(url);
}

}  // namespace kelv::app::attachments
