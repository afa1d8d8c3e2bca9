#include "app/composer/attachment_handlers.h"

#include <chrono>

#include "app/composer/attachments.h"
#include "app/composer/draft_handlers.h"
#include "app/composer/recipient_handlers.h"
#include "app/composer/send_handlers.h"
#include "app/texts/catalogue.h"
#include "app/texts/date_texts.h"
#include "app/texts/language.h"
#include "app/composer/view_helpers.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/runtime/ui_timer.h"
#include "app/ui/globals.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::composer {

using namespace std::chrono_literals;
using namespace view;

void AttachmentHandlers::install_callbacks() {
  // Each handler runs on the interface's thread only, and only while the
  // composer's handlers (and so the window they serve) exist.
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(s_.alive, std::move(handler)); };
  auto& c = s_.view;
  c.on_attach_files_clicked(guarded([this] { attach_files_clicked(); }));
  c.on_attachment_removed(guarded([this](int index) {
    if (!s_.draft || index < 0 || static_cast<std::size_t>(index) >= s_.draft->attachments.size()) return;
    s_.draft->attachments.erase(s_.draft->attachments.begin() + index);
    refresh_attachments();
    recipients_.refresh_newsletter();
    draft_.schedule_draft_autosave();
  }));
  c.on_file_dropped(guarded([this](const QString& url) {
    const auto path = local_path_of_drop(u(url));
    drop_hovering_ = false;
    s_.view.set_drop_highlight(false);
    if (path.empty()) return;
    // A file joins the draft only where the drop zone shows: a composer
    // hidden, minimised, asking to confirm or written under the message
    // (which lists no attachments) would take it out of sight, to be saved
    // on the server and sent unseen, and a draft already leaving would not
    // carry it.
    if (composer_accepts_drop()) {
      add_attachment_paths(path);
      return;
    }
    log::get(kLogTarget)->info("dépôt ignoré (aucune rédaction ouverte) : {}", path);
  }));
  c.on_drop_hover_changed(guarded([this](bool hovering) { drop_hover_changed(hovering); }));
  // A drag held over the window follows the composer taking drops or not:
  // minimised, confirming or sending it hides the zone, restored it shows
  // it again, without the pointer having to move.
  for (auto changed : {&ui::Composer::composer_minimisedChanged, &ui::Composer::composer_window_visibleChanged,
                       &ui::Composer::composer_confirmationChanged, &ui::Composer::send_in_progressChanged})
    QObject::connect(&s_.view, changed, &slot_context_, guarded([this] { refresh_drop_highlight(); }));
}

void AttachmentHandlers::refresh_attachments() {
  std::vector<ui::AttachmentRow> rows;
  if (s_.draft) {
    for (const auto& a : s_.draft->attachments) {
      ui::AttachmentRow row;
      row.name = q(a.name);
      // Every chip shows its size, an empty file's "0 B" too. The view adds
      // the unit, so that it follows a change of the interface language.
      const auto [unit, number] = texts::format_size_short(a.size, s_.lang());
      row.size_number = q(number);
      row.size_unit = unit;
      row.kind = file_kind_of_name(a.name);
      rows.push_back(std::move(row));
    }
  }
  if (auto* model = s_.view.get_attachments()) typed<ui::AttachmentRow>(model)->set_rows(std::move(rows));
  s_.inline_changed();
  // A newsletter leaves without attachments: Send follows them.
  if (recipients_.newsletter().selected()) sending_.update_compose_flags();
}

void AttachmentHandlers::add_attachment_paths(const std::string& path) {
  std::uint64_t attached = 0;
  if (s_.draft) {
    for (const auto& a : s_.draft->attachments) attached += a.size;
  }
  auto checked = check_attachment(path, attached);
  if (!checked) {
    const auto& r = checked.error();
    std::string detail = r.detail;
    if (r.kind == NoticeKind::AttachmentLimit) {
      const auto [unit, number] = texts::format_size_short(r.total, 0);
      detail = number + (unit == 0 ? " o" : unit == 1 ? " Ko" : " Mo");
    }
    // Each refusal is a new notice, the same file refused twice too: its
    // count goes up from the one shown (an empty record counts 0).
    const auto shown = s_.view.get_attachments_notice();
    s_.view.set_attachments_notice(notice_of(r.kind, r.name, detail, shown.visible ? shown.count + 1 : 1));
    return;
  }
  if (!s_.draft) return;
  s_.draft->attachments.push_back(std::move(*checked));
  s_.view.set_attachments_notice({});
  refresh_attachments();
  recipients_.refresh_newsletter();
  draft_.schedule_draft_autosave();
}

void AttachmentHandlers::attach_files_clicked() {
  if (!s_.env.choose_files) return;
  const auto title =
      texts::text(texts::TextKey::SharedTexts_attach_file_label, texts::language_of(static_cast<int>(s_.lang())));
  s_.env.choose_files(std::string(title), [this, alive = s_.alive](std::vector<std::string> paths) {
    if (!*alive) return;
    // The chooser's list ends at its first empty entry.
    for (const auto& p : paths) {
      if (p.empty()) break;
      add_attachment_paths(p);
    }
  });
}

bool AttachmentHandlers::composer_accepts_drop() const {
  return s_.draft.has_value() && s_.view.get_composer_window_visible() && !s_.view.get_composer_minimised() &&
         s_.view.get_composer_confirmation() == 0 && !s_.view.get_send_in_progress();
}

void AttachmentHandlers::drop_hover_changed(bool hovering) {
  drop_hovering_ = hovering;
  refresh_drop_highlight();
}

void AttachmentHandlers::refresh_drop_highlight() { s_.view.set_drop_highlight(drop_hovering_ && composer_accepts_drop()); }

}  // namespace kelv::app::composer
