#include "app/reader/body_painting.h"

#include <QString>

#include <algorithm>
#include <utility>

#include "app/clipboard/clipboard.h"
#include "app/helpers/body_identity.h"
#include "app/texts/catalogue.h"
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/texts/status_texts.h"
#include "app/reader/body_choice.h"
#include "app/reader/dark_mail.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "shim/log.h"
#include "mailview/digest/digest.h"
#include "mailview/page/sanitize.h"
#include "mailview/render/memory.h"
#include "mailview/render/worker.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "app/reader/reader_rows.h"
#include "app/reader/message_loading.h"

namespace kelv::app::reader {

namespace {

namespace rr = mailview::render;

// The "darkMail" preference "asis" keeps every message in its own colours;
// any other value, none, or preferences not readable yet adapt them.
bool dark_mail_kept_as_is(const shim::AppHandle& handle) {
  const auto prefs = stored_prefs(handle);
  if (!prefs || !prefs->is_object()) return false;
  const auto it = prefs->find("darkMail");
  return it != prefs->end() && it->is_string() && it->get_ref<const std::string&>() == "asis";
}

// Once a page is painted, or its paint starts again, the red line under
// the message's actions no longer says that its last paint failed; a
// failure told there since (a decryption's) stays.
void forget_render_failure(ReaderEntry& e) {
  if (!e.notice_text.empty() && e.alert_text == e.notice_text) e.alert_text.clear();
}

}  // namespace

void BodyPainting::install_callbacks() {
  // Every callback acts only on the interface's thread and only while
  // the reader's handlers live (a task still running keeps the flag after
  // they went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(c_.alive, std::move(handler)); };
  // A painted page carries texts of the user's language (the cards around a
  // forwarded message, the signature fold): a language switch paints the
  // pages again. Every page text changes together with the language. The
  // rows' texts that the handlers write (details, warnings, receipts, the
  // invitation card) are written again in the new language too, row by
  // row, so that the views keep their delegates and what they show.
  QObject::connect(&c_.view, &ui::Reader::forwarded_by_labelChanged, &slot_context_, [this, alive = c_.alive] {
    if (!*alive) return;
    for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
      if (c_.entries.entries()[i].render_worker) render_again(i);
      rows_.publish_row(i);
    }
  });
  c_.view.on_body_width_changed(guarded([this](int index, float width) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    c_.entries.entry(static_cast<std::size_t>(index)).view_width = width;
    const auto& e = c_.entries.entries()[static_cast<std::size_t>(index)];
    // The text width of the bubbles, which the footers under the user's
    // own bubbles lay their notes out from.
    if (!e.is_primary && width > 0) c_.view.set_bubble_text_width(width);
    // The first width a loaded body gets starts its rendering; a collapsed
    // card has no page to paint.
    if (!e.render_requested && e.load_state == ui::MessageLoadState::Loaded && e.shown_expanded())
      render_reader_body(static_cast<std::size_t>(index));
  }));
  // The band of the page on screen, in page coordinates. Its bottom lies
  // above its top while the page is wholly below the scrolled area: no band
  // of it is on screen then.
  c_.view.on_body_visible_range(guarded([this](int index, float top, float bottom) {
    if (index < 0) return;
    const float height = std::max(0.0f, bottom - top);
    if (auto view = c_.entries.set_view_region(static_cast<std::size_t>(index), top, height); view && *view)
      rr::send_mailview_request(**view, rr::request::Scroll{top, top + height});
  }));
  c_.view.on_toggle_entry_expanded(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    auto& e = c_.entries.entry(static_cast<std::size_t>(index));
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
    if (const auto& shown = c_.entries.entries()[i];
        !was_shown && shown.load_state == ui::MessageLoadState::Loaded && shown.view_width > 0 && !shown.render_requested)
      render_reader_body(i);
    loading_.start_pending_loads();
    rows_.publish();
  }));
  c_.view.on_toggle_quotes(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    toggle_fold(static_cast<std::size_t>(index), false);
  }));
  c_.view.on_toggle_signature(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    toggle_fold(static_cast<std::size_t>(index), true);
  }));
  c_.view.on_body_pointer(guarded([this](int index, int phase, float x, float y, bool pressed, bool shift) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    const auto& e = c_.entries.entries()[static_cast<std::size_t>(index)];
    // A page not painted yet has nothing to select or click.
    if (!e.render_worker || !e.render_requested) return;
    rr::send_mailview_request(*e.render_worker, rr::request::Pointer{x, y, rr::pointer_kind_from(phase), pressed, shift});
  }));
  c_.view.on_body_copy(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    const auto& e = c_.entries.entries()[static_cast<std::size_t>(index)];
    if (e.render_worker && e.render_requested) rr::send_mailview_request(*e.render_worker, rr::request::Copy{});
  }));
  c_.view.on_toggle_dark_adaptation(guarded([this](int index) {
    // A negative index paints every shown message again (the theme changed).
    if (index < 0) {
      for (std::size_t i = 0; i < c_.entries.entries().size(); ++i)
        if (c_.entries.entries()[i].load_state == ui::MessageLoadState::Loaded && c_.entries.entries()[i].render_requested) render_reader_body(i);
      return;
    }
    if (static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    auto& e = c_.entries.entry(static_cast<std::size_t>(index));
    e.show_original = !e.show_original;
    if (e.load_state == ui::MessageLoadState::Loaded) render_reader_body(static_cast<std::size_t>(index));
  }));
}

void BodyPainting::reader_views_release() {
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    const auto& e = c_.entries.entries()[i];
    if (!e.render_worker || !e.render_requested) continue;
    reader_view_release(i);
    rows_.publish_row(i);
  }
}

void BodyPainting::show_given_up_page(std::size_t index, bool for_want_of_thread) {
  auto& e = c_.entries.entry(index);
  e.page_given_up = !for_want_of_thread;
  e.plain_text = e.detail ? given_up_page_text(*e.detail) : std::string();
  e.text_whole = e.loaded_text.isNull() || !e.detail || !e.detail->bodyText || e.detail->bodyText->empty()
                     ? shown_text_of(e.plain_text)
                     : e.loaded_text;
  e.text_fixed_width = false;
  e.shown_as_text = true;
  e.dark_adaptable = false;
  e.dark_applied = false;
  const auto lang = texts::language_of(c_.lang());
  e.text_notice = for_want_of_thread ? texts::page_without_thread_text(lang) : texts::page_given_up_text(lang);
  c_.entries.clear_rendered_page(index);
  e.notice_text.clear();
  rows_.publish_row(index);
}

void BodyPainting::render_reader_body(std::size_t index) {
  auto& e = c_.entries.entry(index);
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
    c_.entries.reset_render_state(index);
    rows_.publish_row(index);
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
    c_.entries.reset_render_state(index);
    e.remote = common::RemoteState{};
    e.notice_text.clear();
    rows_.publish_row(index);
    return;
  }
  auto html = std::move(body.html);
  if (c_.env.prepare_page) c_.env.prepare_page(index, *html, body.html_unblocked);
  e.shown_as_text = false;
  e.text_whole.clear();
  // A painted page is announced to assistive technology by its text.
  e.plain_text = e.detail->bodyText.value_or("");
  const bool dark_theme = c_.env.dark_theme && c_.env.dark_theme();
  const auto dark = dark_mail_css(html, {dark_theme, dark_theme && dark_mail_kept_as_is(c_.env.handle), e.show_original});
  e.dark_adaptable = dark.adaptable;
  e.dark_applied = dark.applied;
  if (!e.render_worker) {
    auto alive = c_.alive;
    rr::ResultPoster post = [this, alive](rr::MailViewEvent r) {
      runtime::post_to_ui([this, alive, r = std::move(r)]() mutable {
        if (*alive) apply_rendered_body(std::move(r));
      });
    };
    auto worker = rr::start_mail_view_worker(e.entry_id, std::move(post));
    if (!worker) {
      // The text, under its notice; the next render asks for a thread again.
      show_given_up_page(index, true);
      return;
    }
    c_.entries.attach_render_view(index, std::make_shared<shim::Sender<rr::MailViewRequest>>(std::move(*worker)));
  }
  const float scale = c_.env.scale ? c_.env.scale() : 1.0F;
  const auto request_number = rr::next_render_generation();
  if (e.quote_text.empty() && c_.env.quote_text_of)
    e.quote_text = prepared ? prepared->quote_text : c_.env.quote_text_of(*e.detail);
  const auto start = c_.entries.begin_render(index, request_number, scale);
  rr::request::Render render;
  PageTexts texts;
  texts.forwarded_by = c_.view.get_forwarded_by_label().toStdString();
  texts.forwarded_message = c_.view.get_forwarded_message_label().toStdString();
  texts.subject_label = c_.view.get_subject_label().toStdString();
  texts.to_label = c_.view.get_to_label().toStdString();
  texts.cc_label = c_.view.get_cc_label().toStdString();
  texts.signature_label = c_.view.get_signature_label().toStdString();
  texts.language = c_.lang();
  render.options = page_options(texts, *e.detail);
  render.html = dark.html;
  render.generation = start.request_id;
  render.width = start.width;
  render.scale = start.scale;
  render.options->quotes_expanded = e.quotes_shown;
  // A message shown alone keeps its signature in the text; only the cards
  // of a conversation set it apart behind a fold.
  const bool signature_folds = c_.entries.entries().size() > 1;
  render.options->signature_fold = !signature_folds ? rr::SignatureFold::None
                                   : e.signature_shown ? rr::SignatureFold::Shown
                                                       : rr::SignatureFold::Folded;
  e.sent_signature_folds = signature_folds;
  e.sent_quotes_shown = e.quotes_shown;
  e.sent_signature_shown = e.signature_shown;
  // The window's scale goes on the global with the render that uses it.
  c_.view.set_scale_factor(start.scale);
  rr::send_mailview_request(*start.view, rr::request::Scroll{start.view_offset, start.view_offset + start.view_height});
  rr::send_mailview_request(*start.view, std::move(render));
}

const BodyPainting::PreparedBody* BodyPainting::prepared_body(std::size_t index,
                                                                  const core::records::MailDetail& detail) {
  const auto& e = c_.entries.entries()[index];
  const std::size_t key = helpers::body_identity(detail.bodyText, detail.bodyHtml);
  if (auto it = prepared_.find(e.entry_id); it != prepared_.end() && it->second.key == key)
    return it->second.ready ? &it->second : nullptr;
  // Only the entries of the pane keep theirs.
  const auto shown = [this](std::uint64_t id) {
    return std::any_of(c_.entries.entries().begin(), c_.entries.entries().end(),
                       [id](const ReaderEntry& x) { return x.entry_id == id; });
  };
  std::erase_if(prepared_, [&](const auto& kv) { return !shown(kv.first); });
  PreparedBody waiting;
  waiting.key = key;
  prepared_[e.entry_id] = std::move(waiting);
  (void)shim::spawn_blocking([this, alive = c_.alive, id = e.entry_id, key, detail, quote_of = c_.env.quote_text_of] {
    auto done = std::make_shared<PreparedBody>();
    done->key = key;
    done->ready = true;
    done->digest = mailview::digest::split_digest(detail.bodyText).has_value();
    if (!done->digest) done->body = choose_body(detail);
    if (!done->digest && quote_of) done->quote_text = quote_of(detail);
    runtime::post_to_ui([this, alive, id, key, done] {
      if (!*alive) return;
      auto it = prepared_.find(id);
      if (it == prepared_.end() || it->second.key != key || it->second.ready) return;
      it->second = std::move(*done);
      const auto& all = c_.entries.entries();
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

void BodyPainting::reader_view_release(std::size_t index) {
  auto& e = c_.entries.entry(index);
  if (!e.render_worker || !e.render_requested) return;
  rr::send_mailview_request(*e.render_worker, rr::request::Clear{});
  c_.entries.reset_render_state(index);
  c_.images->drop(e.entry_id);
}

void BodyPainting::render_again(std::size_t index) {
  if (index >= c_.entries.entries().size()) return;
  const auto& e = c_.entries.entries()[index];
  if (e.load_state == ui::MessageLoadState::Loaded && e.view_width > 0) render_reader_body(index);
}

void BodyPainting::toggle_fold(std::size_t index, bool signature) {
  auto& e = c_.entries.entry(index);
  // The choice is the entry's, painted or not: a page painted later (or
  // the one replacing it) starts with it. Only a page being painted hears
  // of it at once.
  if (signature) {
    e.signature_shown = !e.signature_shown;
    e.signature_fold_chosen = true;
  } else {
    e.quotes_shown = !e.quotes_shown;
  }
  rows_.publish_row(index);
  if (e.render_worker && e.render_requested) {
    rr::send_mailview_request(*e.render_worker, rr::request::Fold{e.quotes_shown, e.signature_shown});
    e.sent_quotes_shown = e.quotes_shown;
    e.sent_signature_shown = e.signature_shown;
  }
}

void BodyPainting::resend_render_options() {
  // The conversation decides the signature folds the user left alone; a
  // page being painted hears of its new fold at once, one painted later
  // starts with it.
  for (const auto& change : c_.entries.collect_repeat_flag_changes()) {
    const auto view = c_.entries.set_repeat_flag(change.index, change.repeated);
    auto& e = c_.entries.entry(change.index);
    if (view && *view && e.render_requested) {
      rr::send_mailview_request(**view, rr::request::Fold{e.quotes_shown, e.signature_shown});
      e.sent_quotes_shown = e.quotes_shown;
      e.sent_signature_shown = e.signature_shown;
    }
    rows_.publish_row(change.index);
  }
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    auto& e = c_.entries.entry(i);
    if (!e.render_worker || !e.render_requested) continue;
    if (e.sent_quotes_shown == e.quotes_shown && e.sent_signature_shown == e.signature_shown) continue;
    rr::send_mailview_request(*e.render_worker, rr::request::Fold{e.quotes_shown, e.signature_shown});
    e.sent_quotes_shown = e.quotes_shown;
    e.sent_signature_shown = e.signature_shown;
    rows_.publish_row(i);
  }
}

void BodyPainting::apply_rendered_body(rr::MailViewEvent result) {
  auto index = c_.entries.find_by_entry_id(result.view_id);
  // The user's own gestures are carried out even when the message left the
  // reader between the click and this turn of the event loop.
  if (auto* copied = std::get_if<rr::result::CopyText>(&result.kind)) {
    if (!copied->text.empty()) clipboard::copy_to_clipboard(copied->text);
    return;
  }
  if (auto* link = std::get_if<rr::result::OpenLink>(&result.kind)) {
    if (link->url == mailview::page::kDisabledLink) {
      if (c_.env.toast) c_.env.toast(static_cast<std::uint8_t>(texts::NoticeKind::LinkDisabled), {});
      return;
    }
    if (c_.env.link_activated) c_.env.link_activated(index.value_or(c_.entries.entries().size()), link->url, link->text);
    return;
  }
  if (!index) return;
  if (auto* frame = std::get_if<rr::result::Frame>(&result.kind)) {
    if (!c_.entries.is_current_request(*index, frame->generation)) return;
    log::get("reader")->debug("{} : mise en page {:.1f} ms, peinture {:.1f} ms, {}\u00d7{}", frame->reason, frame->layout_ms,
                              frame->paint_ms, frame->image_width, frame->image_height);
    const float scale = c_.env.scale ? c_.env.scale() : 1.0F;
    c_.view.set_scale_factor(scale);
    auto& e = c_.entries.entry(*index);
    forget_render_failure(e);
    e.notice_text.clear();
    const float band_height = scale > 0 ? static_cast<float>(frame->image_height) / scale : 0;
    e.band_top = frame->window_top;
    e.band_height = band_height;
    // What the page takes beyond the width it was laid out at (a 600-pixel
    // newsletter in a narrower view); none when it fits, whatever the
    // width: the reader's margins give room only to a page that lacks it.
    e.content_width = frame->page_width > frame->view_width + 0.5F ? frame->page_width : 0;
    e.render_counter += 1;
    // The page lies on paper with 4-px rounded corners, to which its own
    // background keeps.
    round_page_corners(frame->pixels, frame->window_top, frame->document_height, scale, 4,
                       !(e.has_quotes || e.has_signature));
    c_.images->put(e.entry_id, frame->pixels);
    c_.entries.store_rendered_page(*index, frame->document_height, e.sent_width, std::move(frame->pixels));
    rows_.publish_row(*index);
  } else if (auto* facts = std::get_if<rr::result::StructureFlags>(&result.kind)) {
    if (!c_.entries.is_current_request(*index, facts->generation)) return;
    auto& e = c_.entries.entry(*index);
    if (e.has_quotes != facts->has_quotes || e.has_signature != facts->has_signatures) {
      e.has_quotes = facts->has_quotes;
      e.has_signature = facts->has_signatures;
      rows_.publish_row(*index);
    }
    resend_render_options();
  } else if (auto* cursor = std::get_if<rr::result::Cursor>(&result.kind)) {
    auto& e = c_.entries.entry(*index);
    if (e.body_cursor == cursor->shape) return;
    e.body_cursor = cursor->shape;
    rows_.publish_row(*index);
  } else if (auto* abandoned = std::get_if<rr::result::RenderAbandoned>(&result.kind)) {
    if (!c_.entries.is_current_request(*index, abandoned->generation)) return;
    log::get("reader")->warn("page du message abandonnée (mise en page trop longue), affichée en texte");
    show_given_up_page(*index);
  } else if (auto* failed = std::get_if<rr::result::Panicked>(&result.kind)) {
    if (!c_.entries.is_current_request(*index, failed->generation)) return;
    c_.entries.clear_rendered_page(*index);
    // Told on the red line under the message's actions, with its other
    // failures; the body then takes no room.
    auto text = texts::render_failed_text(texts::language_of(c_.lang()), failed->message);
    auto& e = c_.entries.entry(*index);
    e.alert_text = text;
    e.alert_from_change = false;
    c_.entries.set_entry_status_text(*index, std::move(text));
    rows_.publish_row(*index);
  }
}

void BodyPainting::debounce_mail_view_widths(shim::Clock::Instant now) {
  const float scale = c_.env.scale ? c_.env.scale() : 1.0F;
  auto settled = c_.entries.collect_settled_view_widths(scale, now);
  if (settled.empty()) return;
  c_.view.set_scale_factor(scale);
  for (const auto& s : settled) rr::send_mailview_request(*s.view, rr::request::Resize{s.width, s.scale});
}

}  // namespace kelv::app::reader
