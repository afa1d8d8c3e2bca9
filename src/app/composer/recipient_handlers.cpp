// The lists client first: it names the network layer in a way a later
// core::net declaration would shadow.
#include "core/lists/domain_check.h"

#include "app/composer/recipient_handlers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/composer/draft_handlers.h"
#include "app/composer/recipient_input.h"
#include "app/composer/recipient_texts.h"
#include "app/composer/reply_text.h"
#include "app/composer/send_handlers.h"
#include "app/texts/builders.h"
#include "app/texts/language.h"
#include "app/texts/receipt_texts.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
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

namespace {

constexpr auto kSuggestionDelay = 120ms;

}  // namespace

void RecipientHandlers::install_callbacks() {
  // Each handler runs on the interface's thread only, and only while the
  // composer's handlers (and so the window they serve) exist.
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(s_.alive, std::move(handler)); };
  auto& c = s_.view;
  c.on_recipient_text_edited(guarded([this](int f, const QString& t) { recipient_text_edited(f, u(t)); }));
  c.on_recipient_text_accepted(guarded([this](int f, const QString& t) { recipient_text_accepted(f, u(t)); }));
  c.on_suggestion_chosen(guarded([this](int f, int i) { suggestion_chosen(f, i); }));
  c.on_recipient_removed(guarded([this](int f, int chip) { recipient_removed(f, entry_of_chip(f, chip)); }));
  c.on_recipient_backspace(guarded([this](int f) {
    if (!s_.draft || !valid_field(f)) return;
    if (!s_.draft->field(f).empty()) recipient_removed(f, static_cast<int>(s_.draft->field(f).size()) - 1);
    // The list chip follows the address chips: it goes once they are gone.
    else if (f == 0 && lists_.selected()) drop_list();
  }));
  c.on_recipient_chip_edited(guarded([this](int f, int index) { recipient_chip_edited(f, index); }));
  c.on_show_copy_field(guarded([this](int which) {
    if (which == 1) s_.view.set_cc_visible(true);
    else s_.view.set_bcc_visible(true);
    if (s_.draft) (which == 1 ? s_.draft->cc_shown : s_.draft->bcc_shown) = true;
  }));
}

void RecipientHandlers::forget_suggestions() {
  for (int f = 0; f < 3; ++f) {
    suggestions_[static_cast<std::size_t>(f)].clear();
    ++chip_generations_[static_cast<std::size_t>(f)];
  }
}

bool RecipientHandlers::has_suggestions() const {
  return std::any_of(suggestions_.begin(), suggestions_.end(), [](const auto& rows) { return !rows.empty(); });
}

int RecipientHandlers::entry_of_chip(int field, int chip) const {
  if (!s_.draft || !valid_field(field) || chip < 0) return chip;
  const auto size = s_.draft->field(field).size();
  const auto shown = std::min(size, kShownChips);
  if (static_cast<std::size_t>(chip) < shown) return chip;
  // The chip of the others stands for the first of them; any chip after
  // it is the list's.
  if (size > shown && static_cast<std::size_t>(chip) == shown) return static_cast<int>(shown);
  return static_cast<int>(std::min<std::size_t>(size, INT32_MAX));
}

void RecipientHandlers::refresh_chips(int field) {
  std::vector<ui::RecipientChip> rows;
  if (s_.draft) {
    const auto& entries = s_.draft->field(field);
    for (std::size_t i = 0; i < entries.size() && i < kShownChips; ++i) {
      const auto p = parse_recipient(entries[i]);
      ui::RecipientChip chip;
      chip.label = q(p.name.value_or(p.address));
      chip.address = q(p.address);
      chip.invalid = !p.valid;
      rows.push_back(std::move(chip));
    }
    if (entries.size() > kShownChips) {
      ui::RecipientChip others;
      const auto rest = std::min<std::size_t>(entries.size() - kShownChips, INT32_MAX);
      others.label = q(texts::others_count_text(texts::language_of(s_.lang()), static_cast<int>(rest)));
      rows.push_back(std::move(others));
    }
    if (const auto& chosen = lists_.selected(); field == 0 && chosen) {
      ui::RecipientChip chip;
      chip.label = q(chosen->name);
      chip.count = static_cast<int>(std::min<std::int64_t>(chosen->active, INT32_MAX));
      chip.kind = ui::RecipientKind::List;
      rows.push_back(std::move(chip));
    }
  }
  auto* model = field == 0 ? s_.view.get_to_recipients()
                : field == 1 ? s_.view.get_cc_recipients()
                             : s_.view.get_bcc_recipients();
  if (model != nullptr) typed<ui::RecipientChip>(model)->set_rows(std::move(rows));
}

void RecipientHandlers::update_reply_notice() {
  // Shown while the redirected address is still among the To recipients.
  const auto* notice = s_.draft && s_.draft->source && s_.draft->source->reply_notice ? &*s_.draft->source->reply_notice
                                                                                : nullptr;
  const bool shown = notice != nullptr && recipients_contain_address(notice->first, s_.field_recipients(0));
  s_.view.set_reply_goes_to(shown ? q(notice->first) : QString());
  s_.view.set_reply_not_to(shown ? q(notice->second) : QString());
}

void RecipientHandlers::set_field_text(int field, const std::string& text) {
  if (field == 0) s_.view.set_to_text(q(text));
  else if (field == 1) s_.view.set_cc_text(q(text));
  else s_.view.set_bcc_text(q(text));
  if (s_.draft) (field == 0 ? s_.draft->to_text : field == 1 ? s_.draft->cc_text : s_.draft->bcc_text) = text;
}

void RecipientHandlers::recipient_text_edited(int field, const std::string& text) {
  if (!valid_field(field)) return;
  // The view may not have written its property yet: the text given wins.
  set_field_text(field, text);
  const auto typed = interpret_typed_text(text);
  if (typed.committed) {
    commit_recipients(field, typed.commits, typed.remainder);
    return;
  }
  sending_.update_compose_flags();
  sending_.refresh_composer_view();
  if (lists_.selected()) update_newsletter_recipients();
  draft_.schedule_draft_autosave();
  const auto trimmed = std::string(base::text::trim_unicode_space(text));
  if (trimmed.empty()) {
    // An answer still on its way is for a text that is gone. An emptied To
    // field offers the user's mailing lists at once (up to three).
    ++chip_generations_[static_cast<std::size_t>(field)];
    set_suggestions(field, list_suggestions(field, ""));
    return;
  }
  request_suggestions(field, trimmed);
}

std::vector<Suggestion> RecipientHandlers::list_suggestions(int field, std::string_view query) const {
  std::vector<Suggestion> rows;
  // The user's mailing lists, in the To field only; the chosen one is not
  // offered again.
  if (field != 0) return rows;
  const auto& selected = lists_.selected();
  const auto chosen = selected ? std::optional(selected->id) : std::nullopt;
  for (const auto& l : search_lists(lists_.lists(), chosen, query))
    rows.push_back({std::string(kListPrefix) + l.id, l.name, l.active});
  return rows;
}

void RecipientHandlers::request_suggestions(int field, std::string text) {
  const auto generation = ++chip_generations_[static_cast<std::size_t>(field)];
  runtime::ui_call_after(kSuggestionDelay, [this, alive = s_.alive, field, generation, text = std::move(text)] {
    // Typing on within the delay leaves this request behind unasked.
    if (!*alive || generation != chip_generations_[static_cast<std::size_t>(field)]) return;
    s_.run_core([core = s_.env.core, text] { return suggest_recipients(core, text); },
             [this, field, generation, text](core::Result<std::vector<core::storage::Contact>> found) {
               complete_recipient_suggestions(field, generation, text, found);
             });
  });
}

void RecipientHandlers::complete_recipient_suggestions(int field, std::uint64_t generation, const std::string& query,
                                                      const core::Result<std::vector<core::storage::Contact>>& found) {
  if (generation != chip_generations_[static_cast<std::size_t>(field)]) return;
  // A text changed without an edit reaching the handlers (a view writing
  // its property) makes the answer one for another text.
  if (base::text::trim_unicode_space(s_.read_composer_field_text(field)) != query) return;
  // Who is already in the field is not suggested again.
  std::vector<std::string> present;
  if (s_.draft) {
    for (const auto& e : s_.draft->field(field)) present.push_back(recipient_address(e));
  }
  // The user's mailing lists come first.
  std::vector<Suggestion> rows = list_suggestions(field, s_.read_composer_field_text(0));
  if (found) {
    for (const auto& c : *found) {
      if (std::find(present.begin(), present.end(), recipient_address(c.email)) == present.end())
        rows.push_back({c.email, c.name, 0, std::find(c.books.begin(), c.books.end(), "phone") != c.books.end()});
    }
  }
  set_suggestions(field, std::move(rows));
}

void RecipientHandlers::set_suggestions(int field, std::vector<Suggestion> rows) {
  std::vector<ui::RecipientSuggestion> shown;
  for (const auto& s : rows) {
    ui::RecipientSuggestion r;
    r.list = std::string_view(s.address).starts_with(kListPrefix);
    r.address = q(s.address);
    r.name = q(s.name.value_or(""));
    r.phone = s.phone;
    // A list's row says how many copies would leave.
    r.label = r.list ? q(texts::newsletter_audience_text(texts::language_of(s_.lang()),
                                                          static_cast<int>(std::min<std::int64_t>(s.subscribers, INT32_MAX))))
              : q(s.name && !s.name->empty() ? recipient_display_text(s.address, *s.name) : s.address);
    shown.push_back(std::move(r));
  }
  suggestions_[static_cast<std::size_t>(field)] = std::move(rows);
  auto* model = field == 0 ? s_.view.get_to_suggestions()
                : field == 1 ? s_.view.get_cc_suggestions()
                             : s_.view.get_bcc_suggestions();
  if (model != nullptr) typed<ui::RecipientSuggestion>(model)->set_rows(std::move(shown));
}

void RecipientHandlers::dismiss_suggestions() {
  for (int f = 0; f < 3; ++f) {
    if (suggestions_[static_cast<std::size_t>(f)].empty()) continue;
    ++chip_generations_[static_cast<std::size_t>(f)];
    set_suggestions(f, {});
  }
}

void RecipientHandlers::recipient_text_accepted(int field, const std::string& text) {
  if (!valid_field(field)) return;
  const auto trimmed = std::string(base::text::trim_unicode_space(text));
  if (trimmed.empty()) return;
  const auto parsed = parse_recipient(trimmed);
  // In To, a list's name (or a part of it) makes the draft a newsletter.
  if (!parsed.valid && field == 0) {
    if (auto list = lists_.match_mailing_list(trimmed)) {
      select_list_recipient(std::move(*list));
      return;
    }
  }
  // The first known contact not yet in the field: for a name (or a part of
  // one) the one meant, for an address its name when it is that contact's.
  std::vector<std::string> existing;
  if (s_.draft) {
    for (const auto& e : s_.draft->field(field)) existing.push_back(recipient_address(e));
  }
  // The view may not have written its property yet: the text given wins.
  set_field_text(field, text);
  s_.run_core([core = s_.env.core, trimmed] { return suggest_recipients(core, trimmed); },
           [this, field, trimmed, existing, typed_address = parsed.valid ? std::optional(parsed.address)
                                                                                : std::nullopt](
               core::Result<std::vector<core::storage::Contact>> found) {
             complete_recipient_completion(field, trimmed, existing, typed_address, found);
           });
}

void RecipientHandlers::complete_recipient_completion(int field, const std::string& trimmed,
                                                     const std::vector<std::string>& existing,
                                                     const std::optional<std::string>& typed_address,
                                                     const core::Result<std::vector<core::storage::Contact>>& found) {
  // The user typed on meanwhile: the answer is for a text that is gone, and
  // committing it would wipe what was typed since. A blank added or taken
  // away at either end changes nothing of what is resolved.
  if (!s_.draft || base::text::trim_unicode_space(s_.read_composer_field_text(field)) != trimmed) return;
  std::optional<core::storage::Contact> pick;
  if (found) {
    for (const auto& c : *found) {
      if (std::find(existing.begin(), existing.end(), recipient_address(c.email)) == existing.end()) {
        pick = c;
        break;
      }
    }
  }
  if (pick && typed_address && base::text::lower_full(pick->email) != base::text::lower_full(*typed_address))
    pick.reset();
  // Otherwise the text goes as typed; without an address it becomes an
  // invalid chip, which the user sees marked instead of losing it. The entry
  // joins those already in the field: none of them is given up for it.
  commit_recipients(field, {pick ? recipient_display_text(pick->email, pick->name.value_or("")) : trimmed}, {});
}

void RecipientHandlers::suggestion_chosen(int field, int index) {
  if (!valid_field(field) || index < 0) return;
  const auto& rows = suggestions_[static_cast<std::size_t>(field)];
  if (static_cast<std::size_t>(index) >= rows.size()) return;
  const Suggestion chosen = rows[static_cast<std::size_t>(index)];
  if (std::string_view(chosen.address).starts_with(kListPrefix)) {
    if (auto list = lists_.mailing_list_by_id(std::string_view(chosen.address).substr(kListPrefix.size()));
        list && field == 0)
      select_list_recipient(std::move(*list));
    return;
  }
  const auto typed = parse_recipient(s_.read_composer_field_text(field));
  if (typed.valid && base::text::lower_full(typed.address) != base::text::lower_full(chosen.address)) {
    commit_recipients(field, {typed.text}, {});
    return;
  }
  commit_recipients(field, {recipient_display_text(chosen.address, chosen.name.value_or(""))}, {});
}

void RecipientHandlers::recipient_removed(int field, int index) {
  if (!s_.draft || !valid_field(field) || index < 0) return;
  auto& list = s_.draft->field(field);
  if (static_cast<std::size_t>(index) >= list.size()) {
    // The list chip comes after the address chips.
    if (field == 0 && lists_.selected()) drop_list();
    return;
  }
  list.erase(list.begin() + index);
  after_recipients_changed(field);
}

void RecipientHandlers::recipient_chip_edited(int field, int chip) {
  if (!s_.draft || !valid_field(field) || chip < 0) return;
  const int index = entry_of_chip(field, chip);
  auto& list = s_.draft->field(field);
  if (static_cast<std::size_t>(index) >= list.size()) {
    // The list chip comes after the address chips: it opens that list's
    // page, where its subscribers and mailings are; the draft stays as it is.
    if (const auto& chosen = lists_.selected(); field == 0 && chosen && open_list_hook_) open_list_hook_(chosen->id);
    return;
  }
  // The chip goes back into the input, where the user corrects it. Text
  // already typed there becomes a chip of its own first: the edited chip
  // takes the input's place and nothing typed is lost.
  const auto text = list[static_cast<std::size_t>(index)];
  const auto typed = std::string(base::text::trim_unicode_space(s_.read_composer_field_text(field)));
  list.erase(list.begin() + index);
  if (!typed.empty()) list.push_back(typed);
  ++chip_generations_[static_cast<std::size_t>(field)];
  set_suggestions(field, {});
  set_field_text(field, text);
  after_recipients_changed(field);
}

void RecipientHandlers::commit_recipients(int field, const std::vector<std::string>& texts,
                                         const std::string& remainder) {
  if (s_.draft) {
    for (const auto& t : texts) {
      const auto trimmed = base::text::trim_unicode_space(t);
      if (!trimmed.empty()) s_.draft->field(field).emplace_back(trimmed);
    }
  }
  ++chip_generations_[static_cast<std::size_t>(field)];
  set_field_text(field, remainder);
  set_suggestions(field, {});
  after_recipients_changed(field);
}

void RecipientHandlers::after_recipients_changed(int field) {
  refresh_chips(field);
  s_.inline_changed();
  sending_.refresh_composer_view();
  refresh_newsletter();
  draft_.schedule_draft_autosave();
}

void RecipientHandlers::load_mailing_lists() {
  const auto stamp = lists_.next_request();
  s_.run_core([core = s_.env.core] { return mailing_lists(core); },
           [this, stamp](core::Result<nlohmann::json> r) {
             // No lists service (not signed in, unreachable): ordinary
             // recipients only, as without lists; the lists of an earlier
             // load are not offered any more.
             if (!r) {
               log::get(kLogTarget)->debug("listes de diffusion : {}", r.error().text());
               lists_.set_mailing_lists({}, stamp);
               return;
             }
             lists_.set_mailing_lists(active_newsletter_lists(*r), stamp);
           });
}

void RecipientHandlers::select_list_recipient(MailingListEntry list) {
  if (!s_.draft) return;
  lists_.select_mailing_list(std::move(list));
  // The list stands for the To recipients from now on.
  s_.draft->to.clear();
  set_field_text(0, {});
  ++chip_generations_[0];
  set_suggestions(0, {});
  refresh_chips(0);
  sending_.refresh_composer_view();
  start_domain_check();
  refresh_newsletter();
  draft_.schedule_draft_autosave();
}

void RecipientHandlers::drop_list() {
  lists_.reset_newsletter_compose();
  refresh_chips(0);
  s_.inline_changed();
  sending_.refresh_composer_view();
  refresh_newsletter();
  draft_.schedule_draft_autosave();
}

void RecipientHandlers::start_domain_check() {
  std::string sender = s_.draft ? s_.draft->from_address : std::string();
  const auto stamp = lists_.begin_check();
  // A check under way has no verdict missing yet.
  s_.view.set_newsletter_list_info_pending(false);
  // The reply box follows the check's busy state too.
  s_.inline_changed();
  if (!stamp) return;
  s_.run_core([core = s_.env.core, address = std::move(sender)] { return sending_domain_check(core, address); },
           [this, stamp = *stamp](core::Result<nlohmann::json> r) {
             if (!r) log::get(kLogTarget)->warn("vérification du domaine d'envoi : {}", r.error().text());
             // An answer of another form counts as no result: the
             // newsletter then leaves without the question.
             if (!lists_.apply_list_check(r ? parse_domain_check(*r) : std::nullopt, stamp)) return;
             const auto& check = lists_.check();
             s_.view.set_domain_checks_expanded(check && !check->ok);
             // The panel says when the chosen list's domain went unchecked.
             s_.view.set_newsletter_list_info_pending(static_cast<bool>(lists_.selected()) && !check);
             refresh_newsletter();
           });
}

void RecipientHandlers::refresh_newsletter() {
  const auto& list = lists_.selected();
  if (!s_.draft || !list) {
    s_.view.set_newsletter_mode(false);
    s_.view.set_newsletter_list_info_pending(false);
    return;
  }
  s_.view.set_newsletter_list_name(q(list->name));
  s_.view.set_newsletter_subscriber_count(static_cast<int>(std::min<std::int64_t>(list->active, INT32_MAX)));
  s_.view.set_newsletter_sender_name(q(list->sender_name));
  s_.view.set_newsletter_sender_address(q(s_.draft->from_address));
  s_.view.set_newsletter_list_address(
      base::text::ascii_lower(list->sender_address) == base::text::ascii_lower(s_.draft->from_address)
          ? QString()
          : q(list->sender_address));
  s_.view.set_newsletter_gmail_sender(signs_in_with_google(s_.env.core, s_.draft->account_id));
  update_newsletter_recipients();
  s_.view.set_newsletter_has_attachments(!s_.draft->attachments.empty());
  const auto& check = lists_.check();
  s_.view.set_newsletter_domain_check(lists_.check_pending() ? 1 : check ? 2 : 0);
  s_.view.set_newsletter_domain_name(q(check ? check->domain : std::string()));
  s_.view.set_newsletter_domain_ok(check && check->ok);
  std::vector<ui::DomainCheckRow> rows;
  if (check) {
    for (const auto& c : check->checks) {
      ui::DomainCheckRow row;
      row.label = q(c.label);
      row.status = c.status;
      row.detail = q(c.detail);
      rows.push_back(std::move(row));
    }
  }
  if (domain_rows_ == nullptr) domain_rows_ = new ui::RowModel<ui::DomainCheckRow>(&s_.view);
  typed<ui::DomainCheckRow>(domain_rows_)->set_rows(std::move(rows));
  // One model holds the three parallel lists: its label, status and
  // detail roles.
  s_.view.set_newsletter_dns_labels(domain_rows_);
  s_.view.set_newsletter_dns_states(domain_rows_);
  s_.view.set_newsletter_dns_details(domain_rows_);
  s_.view.set_newsletter_mode(true);
}

void RecipientHandlers::update_newsletter_recipients() {
  if (!s_.draft) return;
  // Text still being typed counts, as it does for the send: the card then
  // says why Send stays unavailable.
  bool others = false;
  for (int f = 0; f < 3; ++f) others = others || !s_.draft->field(f).empty() || !blank(s_.read_composer_field_text(f));
  s_.view.set_newsletter_other_recipients(others);
}

}  // namespace kelv::app::composer
