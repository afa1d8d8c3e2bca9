// The core's headers use names that Qt defines as macros: they go first.
#include "app/settings/general/contacts_handlers.h"

#include <algorithm>

#include "core/commands/contacts/contact_commands.h"
#include "core/net/tls_stream.h"
#include "shim/log.h"
#include "shim/runtime.h"
#include "shim/wipe.h"

#include <QVariantMap>

#include "app/texts/date_texts.h"
#include "app/helpers/case_map.h"
#include "app/helpers/folding.h"
#include "app/helpers/trim.h"
#include "app/texts/settings_texts.h"
#include "app/runtime/ui_post.h"
#include "app/settings/general/views.h"
#include "app/settings/settings_handlers.h"
#include "app/settings/settings_window.h"
#include "app/texts/catalogue.h"
#include "app/ui/globals.h"
#include "app/ui/globals_record.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "app/ui/row_model.h"

namespace kelv::app::settings::general {

namespace {

namespace contacts = core::commands::contacts;
using core::carddav::Source;
using core::storage::Contact;

// What the page keeps between a load and the searches that follow, and
// the servers. The servers' rows are written again when the language
// changes; the contact rows keep the language of their last refresh.
struct Book {
  std::vector<Contact> all;
  bool loaded = false;
  std::vector<Source> sources;
  // The server being added, kept while its form is open, so that the
  // certificate the user accepts after review is tried with the same
  // address, user and password; the fingerprint under review.
  struct Adding {
    std::string url;
    std::string user;
    shim::SecretText password;
    std::string account;
    std::string certificate;
  };
  std::optional<Adding> adding;
};

// The contact rows for the search: the first 50 matches in the address
// book's order, how many match beyond them and the book's size (-1 until a
// book has loaded). Run after each load, each search edit and each hide.
void refresh_address_book_list(PrefsController& prefs, const Book& book) {
  ui::SettingsState& s = prefs.window().state();
  if (!book.loaded) {
    s.set_contact_match_count(-1);
    return;
  }
  const auto lang = texts::language_of(prefs.window().globals().language().get_language());
  const auto matches = contact_matches(book.all, s.get_contact_search_text().toStdString());
  std::vector<ui::ContactEntry> rows;
  for (std::size_t i = 0; i < matches.size() && i < static_cast<std::size_t>(kShownContacts); ++i) {
    ui::ContactEntry e;
    const Contact& c = *matches[i];
    e.email = q(c.email);
    e.name = q(c.name.value_or(""));
    e.detail = q(contact_details(lang, c, book.sources));
    e.initials = q(contact_initials(c));
    rows.push_back(e);
  }
  ui::RowModelBase* old = s.get_contact_matches();
  s.set_contact_matches(new ui::RowModel<ui::ContactEntry>(std::move(rows)));
  if (old) old->deleteLater();
  s.set_contact_match_count(static_cast<int>(book.all.size()));
  s.set_contact_match_limit(std::max(0, static_cast<int>(matches.size()) - kShownContacts));
}

void show_sources(PrefsController& prefs, const std::vector<Source>& sources) {
  ui::SettingsState& s = prefs.window().state();
  const auto lang = static_cast<std::uint8_t>(prefs.window().globals().language().get_language());
  std::vector<ui::ContactServer> rows;
  for (const auto& src : sources) {
    ui::ContactServer r;
    r.id = q(src.id);
    r.label = q(src.label);
    r.detail = q(contact_server_detail(src, lang));
    rows.push_back(r);
  }
  ui::RowModelBase* old = s.get_contact_servers();
  s.set_contact_servers(new ui::RowModel<ui::ContactServer>(std::move(rows)));
  if (old) old->deleteLater();
}

boost::asio::awaitable<void> load_task(core::state::AppState* app, QPointer<PrefsController> self,
                                       std::shared_ptr<Book> book) {
  auto page = co_await contacts::list_contacts(*app);
  runtime::post_to_ui([self, book, page = std::move(page)]() mutable {
    if (!self) return;
    if (!page) {
      self->fail(page.error().text());
      return;
    }
    book->sources = page->sources;
    show_sources(*self, book->sources);
    if (page->contacts) {
      book->all = std::move(*page->contacts);
      book->loaded = true;
    } else {
      self->fail(page->contacts.error().text());
    }
    refresh_address_book_list(*self, *book);
  });
}

void reload(PrefsController& prefs, std::shared_ptr<Book> book) {
  if (!prefs.core().app) return;
  QPointer<PrefsController> self(&prefs);
  shim::spawn_detached([app = prefs.core().app, self, book]() { return load_task(app, self, book); });
}

// The end of every contact operation: the notice, the page again. Only the
// long ones (re-reading the history, adding a server, reading the servers
// again) hold the page's busy flag; stopping a suggestion or removing a
// server neither sets it nor clears it, so that one of them ending during
// a long one does not free the controls the long one holds.
enum class Holds { busy, nothing };

void finish(QPointer<PrefsController> self, std::shared_ptr<Book> book, const core::Result<SettingsNotice>& outcome,
            Holds holds = Holds::busy) {
  if (!self) return;
  if (holds == Holds::busy) self->window().state().set_contacts_busy(false);
  if (!outcome) {
    self->fail(outcome.error().text());
    return;
  }
  show_settings_notice(self->window(), *outcome);
  reload(*self, book);
}

// The completions of the contact tasks. A new server: its form closes, and
// the notice tells how many contacts came, or why the first import failed.
void contact_source_added(QPointer<PrefsController> self, std::shared_ptr<Book> book,
                          const core::Result<Source>& added) {
  if (!self) return;
  if (!added) {
    // A certificate that does not verify is offered for review, as a mail
    // server's is; one refused for not being the accepted one is not.
    const auto refused = core::net::refused_certificate(added.error());
    std::optional<Book::Adding>& pending = book->adding;
    Book::Adding* adding = pending.has_value() ? &*pending : nullptr;
    if (refused && !refused->pin_mismatch && adding != nullptr) {
      adding->certificate = refused->fingerprint;
      self->window().state().set_contacts_busy(false);
      self->window().state().set_contact_server_certificate(q(refused->fingerprint));
      return;
    }
    book->adding.reset();
    finish(self, book, std::unexpected(added.error()));
    return;
  }
  book->adding.reset();
  self->window().state().set_contact_server_certificate(QString());
  self->window().state().set_contact_server_form_open(false);
  const int count = static_cast<int>(added->lastCount.value_or(0));
  const auto& first_error = added->lastError;
  finish(self, book,
         first_error ? SettingsNotice{13, q(*first_error), QString(), 0}
                     : SettingsNotice{12, q(added->label), QString(), count});
}

void contact_source_removed(QPointer<PrefsController> self, std::shared_ptr<Book> book, const std::string& label,
                            const core::Result<void>& removed) {
  core::Result<SettingsNotice> notice = std::unexpected(removed ? core::CoreError{} : removed.error());
  if (removed) notice = SettingsNotice{14, q(label), QString(), 0};
  finish(self, book, notice, Holds::nothing);
}

// Every server read again: the servers that failed are named, in their order.
void contact_sync_done(QPointer<PrefsController> self, std::shared_ptr<Book> book,
                       const core::Result<std::vector<Source>>& synced) {
  core::Result<SettingsNotice> notice = std::unexpected(synced ? core::CoreError{} : synced.error());
  if (synced) {
    std::string failed;
    for (const auto& s : *synced) {
      if (!s.lastError) continue;
      if (!failed.empty()) failed += ", ";
      failed += s.label;
    }
    notice = failed.empty() ? SettingsNotice{10, QString(), QString(), 0} : SettingsNotice{11, q(failed), QString(), 0};
  }
  finish(self, book, notice);
}

void contacts_counted(QPointer<PrefsController> self, std::shared_ptr<Book> book,
                      const core::Result<std::int64_t>& counted) {
  core::Result<SettingsNotice> notice = std::unexpected(counted ? core::CoreError{} : counted.error());
  if (counted) notice = SettingsNotice{9, QString(), QString(), static_cast<int>(*counted)};
  finish(self, book, notice);
}

// With an account id the server reuses that mail account's password and
// `password` is empty.
// With `certificate`, the fingerprint of the server certificate the user
// accepted after review.
boost::asio::awaitable<void> add_task(core::state::AppState* app, std::string url, std::string user, std::string password,
                                      std::string account_id, std::optional<std::string> certificate,
                                      QPointer<PrefsController> self, std::shared_ptr<Book> book) {
  core::carddav::CardDavClientOptions options;
  options.pinned_sha256 = std::move(certificate);
  auto added = co_await contacts::add_carddav_source(*app, std::move(url), std::move(user), std::move(password),
                                                     std::move(account_id), std::move(options));
  runtime::post_to_ui([self, book, added = std::move(added)] { contact_source_added(self, book, added); });
}

boost::asio::awaitable<void> remove_task(core::state::AppState* app, std::string id, std::string label,
                                         QPointer<PrefsController> self, std::shared_ptr<Book> book) {
  auto removed = co_await contacts::remove_carddav_source_command(*app, std::move(id));
  runtime::post_to_ui([self, book, label, removed = std::move(removed)] {
    contact_source_removed(self, book, label, removed);
  });
}

// The servers one after the other; one that fails does not stop the others.
boost::asio::awaitable<void> sync_contact_sources(core::state::AppState* app, QPointer<PrefsController> self,
                                                  std::shared_ptr<Book> book) {
  auto synced = co_await contacts::sync_carddav_sources(*app);
  runtime::post_to_ui([self, book, synced = std::move(synced)] { contact_sync_done(self, book, synced); });
}

boost::asio::awaitable<void> rebuild_task(core::state::AppState* app, QPointer<PrefsController> self,
                                          std::shared_ptr<Book> book) {
  auto counted = co_await contacts::rebuild_contacts(*app);
  runtime::post_to_ui([self, book, counted = std::move(counted)] { contacts_counted(self, book, counted); });
}

// A contact no longer suggested: it leaves the list at once, and the
// notice names it as the list showed it and offers its Undo (the address
// as token). A second stop for the same address, ending after the first
// took the contact off the list, names it by its address.
void complete_contact_hidden(QPointer<PrefsController> self, std::shared_ptr<Book> book, const std::string& email,
                             const core::Result<void>& done) {
  if (!self) return;
  core::Result<SettingsNotice> notice = std::unexpected(done ? core::CoreError{} : done.error());
  if (done) {
    const auto shown = remove_listed_contact(book->all, email);
    refresh_address_book_list(*self, *book);
    notice = SettingsNotice{15, q(shown.value_or(email)), q(email), 0};
  }
  finish(self, book, notice, Holds::nothing);
}

// A contact suggested again: the notice says so, with its address.
void complete_contact_shown(QPointer<PrefsController> self, std::shared_ptr<Book> book, const std::string& email,
                            const core::Result<void>& done) {
  core::Result<SettingsNotice> notice = std::unexpected(done ? core::CoreError{} : done.error());
  if (done) notice = SettingsNotice{16, q(email), QString(), 0};
  finish(self, book, notice, Holds::nothing);
}

boost::asio::awaitable<void> hide_task(core::state::AppState* app, std::string email, bool hide,
                                       QPointer<PrefsController> self, std::shared_ptr<Book> book) {
  auto done = hide ? co_await contacts::hide_contact(*app, email) : co_await contacts::unhide_contact(*app, email);
  runtime::post_to_ui([self, book, email, hide, done = std::move(done)] {
    if (hide) complete_contact_hidden(self, book, email, done);
    else complete_contact_shown(self, book, email, done);
  });
}

}  // namespace

std::optional<std::string> remove_listed_contact(std::vector<Contact>& all, const std::string& email) {
  std::optional<std::string> shown;
  std::erase_if(all, [&](const Contact& c) {
    if (c.email != email) return false;
    if (!shown) shown = c.name && !c.name->empty() ? *c.name : c.email;
    return true;
  });
  return shown;
}

std::vector<std::string> book_labels(texts::Lang lang, const Contact& contact, const std::vector<Source>& sources) {
  using texts::TextKey;
  std::vector<std::string> labels;
  for (const auto& book : contact.books) {
    if (book == "phone") {
      labels.emplace_back(texts::text(TextKey::GeneralSettingsTexts_contact_from_phone, lang));
      continue;
    }
    const Source* named = nullptr;
    if (book.starts_with(core::carddav::kBookKeyPrefix)) {
      const std::string_view id = std::string_view(book).substr(core::carddav::kBookKeyPrefix.size());
      for (const auto& src : sources) {
        if (src.id != id) continue;
        named = &src;
        break;
      }
    }
    labels.emplace_back(named ? named->label : std::string(texts::text(TextKey::GeneralSettingsTexts_contact_from_server, lang)));
  }
  return labels;
}

std::string contact_details(texts::Lang lang, const Contact& contact, const std::vector<Source>& sources) {
  using texts::TextKey;
  std::vector<std::string> parts;
  if (contact.sent > 0) parts.push_back(texts::settings::sent_count(lang, static_cast<int>(contact.sent)));
  if (contact.received > 0) parts.push_back(texts::settings::received_count(lang, static_cast<int>(contact.received)));
  for (auto& label : book_labels(lang, contact, sources)) parts.push_back(std::move(label));
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += " \u00b7 ";
    joined += part;
  }
  // A named contact shows its address first, then its facts, even none.
  const bool named = contact.name && !contact.name->empty();
  return named ? contact.email + " \u00b7 " + joined : joined;
}

std::string contact_server_detail(const Source& source, std::uint8_t lang) {
  const auto l = texts::language_of(lang);
  std::string status;
  if (source.lastError) {
    status = *source.lastError;
  } else {
    const std::string when = source.lastSync ? texts::format_long_datetime(*source.lastSync, lang)
                                             : texts::settings::notice_text(l, 12, {}, {}, 0, 0);
    status = texts::settings::addresses_read(l, static_cast<int>(source.lastCount.value_or(0)), when);
  }
  return source.username + " · " + status;
}

std::string contact_initials(const Contact& contact) {
  const std::string& from = contact.name && !contact.name->empty() ? *contact.name : contact.email;
  // A whole character, also one beyond the first plane (two UTF-16 units).
  const auto first = helpers::first_char(from);
  return first ? helpers::upper_char(*first) : std::string();
}

// The trimmed search, folded, is looked for as one text in the contact's
// name and address written one after the other, as its row shows them.
std::vector<const Contact*> contact_matches(const std::vector<Contact>& all, const std::string& query) {
  const std::string wanted = helpers::fold_search_text(helpers::trim_whitespace(query));
  std::vector<const Contact*> out;
  out.reserve(wanted.empty() ? all.size() : 0);
  for (const auto& c : all) {
    if (wanted.empty() ||
        helpers::fold_search_text(c.name.value_or("") + " " + c.email).find(wanted) != std::string::npos)
      out.push_back(&c);
  }
  return out;
}

void install_contacts_handlers(PrefsController& prefs) {
  ui::SettingsState& state = prefs.window().state();
  QPointer<PrefsController> self(&prefs);
  auto book = std::make_shared<Book>();
  state.set_contact_match_count(-1);
  QObject::connect(&prefs.window().globals().language(), &ui::Language::languageChanged, &prefs, [self, book] {
    if (!self) return;
    show_sources(*self, book->sources);
  });

  // Each visit starts with an empty search field: the list it shows must
  // not stay filtered by a text typed on an earlier visit.
  state.on_contacts_page_opened([self, book] {
    if (!self) return;
    self->window().state().set_contact_search_text(QString());
    book->loaded = false;
    refresh_address_book_list(*self, *book);
    reload(*self, book);
  });
  state.on_contact_search_changed([self, book](const QString& text) {
    if (!self) return;
    self->window().state().set_contact_search_text(text);
    refresh_address_book_list(*self, *book);
  });
  const auto start = [self, book](auto task) {
    if (!self || !self->core().app) return;
    self->window().state().set_contacts_busy(true);
    shim::spawn_detached(std::move(task));
  };
  const auto start_quick = [self](auto task) {
    if (!self || !self->core().app) return;
    shim::spawn_detached(std::move(task));
  };
  state.on_add_contact_server([self, book, start](const QString& url_text, const QString& user_text,
                                                  const QString& password_text, const QString& account_text) {
    if (!self || !self->core().app) return;
    book->adding = Book::Adding{url_text.toStdString(), user_text.toStdString(), password_text.toStdString(),
                                account_text.toStdString(), {}};
    self->window().state().set_contact_server_certificate(QString());
    start([app = self->core().app, url = url_text.toStdString(), user = user_text.toStdString(),
           password = shim::SecretText(password_text.toStdString()), account = account_text.toStdString(), self,
           book]() { return add_task(app, url, user, password, account, std::nullopt, self, book); });
  });
  // The certificate under review accepted: the same server added again,
  // that certificate alone trusted for it.
  state.on_accept_contact_server_certificate([self, book, start] {
    if (!self || !self->core().app || !book->adding || book->adding->certificate.empty()) return;
    self->window().state().set_contact_server_certificate(QString());
    const Book::Adding a = *book->adding;
    start([app = self->core().app, a, self, book]() {
      return add_task(app, a.url, a.user, a.password, a.account, a.certificate, self, book);
    });
  });
  // A form closed forgets the server it was adding.
  QObject::connect(&state, &ui::SettingsState::contact_server_form_openChanged, &prefs, [self, book] {
    if (!self || self->window().state().get_contact_server_form_open()) return;
    book->adding.reset();
    self->window().state().set_contact_server_certificate(QString());
  });
  state.on_remove_contact_server([self, book, start_quick](const QString& id) {
    if (!self || !self->core().app) return;
    std::string label = id.toStdString();
    if (auto* rows = dynamic_cast<ui::RowModel<ui::ContactServer>*>(self->window().state().get_contact_servers()))
      for (const auto& r : rows->rows())
        if (r.id == id) label = r.label.toStdString();
    start_quick([app = self->core().app, id = id.toStdString(), label, self, book]() {
      return remove_task(app, id, label, self, book);
    });
  });
  state.on_sync_contacts([self, book, start] {
    if (!self || !self->core().app) return;
    start([app = self->core().app, self, book]() { return sync_contact_sources(app, self, book); });
  });
  state.on_address_book_action([self, book, start] {
    if (!self || !self->core().app) return;
    start([app = self->core().app, self, book]() { return rebuild_task(app, self, book); });
  });
  state.on_hide_contact([self, book, start_quick](const QString& email) {
    if (!self || !self->core().app) return;
    start_quick([app = self->core().app, address = email.toStdString(), self, book]() {
      return hide_task(app, address, true, self, book);
    });
  });
  state.on_unhide_contact([self, book, start_quick](const QString& email) {
    if (!self || !self->core().app) return;
    start_quick([app = self->core().app, email = email.toStdString(), self, book]() {
      return hide_task(app, email, false, self, book);
    });
  });
}

void install_contacts_view(SettingsWindow& window) { install_view(window, "contacts_page", "ContactsPage.qml"); }

}  // namespace kelv::app::settings::general
