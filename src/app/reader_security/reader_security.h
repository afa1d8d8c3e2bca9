// The reader's privacy handlers on the user-interface thread: the remote
// content of each painted message (held back, loaded once, loaded for a
// trusted and authenticated sender domain) with its banner's actions, and
// the links activated in a message page, opened at once or shown first in
// the link-safety dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/reader/reader_entries.h"
#include "app/reader/reader_handlers.h"
#include "app/reader_security/link_safety.h"
#include "app/reader_security/remote_content.h"
#include "app/reader_security/security_details.h"
#include "core/api/remote_images.h"
#include "net/fetch.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Language;
class Reader;
class LinkDialog;
struct ReaderEntry;
}  // namespace kelv::app::ui

namespace kelv::core::commands::secure {
struct AutocryptImportOptions;
}  // namespace kelv::core::commands::secure

namespace kelv::app::reader_security {

// The entries whose remote content waits for the user's choice (held back,
// or refused by the "never" mode) and that show their page, in index
// order: those a newly stored remote-content preference may change.
std::vector<std::size_t> blocked_shown_entries(const std::vector<reader::ReaderEntry>& entries);

struct SecurityEnvironment {
  shim::AppHandle handle;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  // The window's language global: the open details and the key question
  // follow its changes.
  ui::Language* language_global = nullptr;
  // Hands a link to the desktop (only http, https and mailto pass).
  std::function<void(const std::string& url)> open_externally;
  std::function<void(const std::string& text)> copy;
  // Gives keyboard focus back to the main view (the details panel closed).
  std::function<void()> focus_main_view;
  // A mailto link: a new message to its recipients.
  std::function<void(const std::string& url)> compose_mailto;
  // The guarded client's settings for direct image fetches.
  std::function<net::FetchConfig()> fetch_config;
  // The settings of the one-click unsubscribe request (https to public
  // addresses unless set).
  std::function<net::FetchConfig()> unsubscribe_fetch_config;
  // Where an added sender's key is kept and the message read again from
  // (the user's keyring and the account's server unless set here).
  std::function<void(core::commands::secure::AutocryptImportOptions& options)> key_import_options;
  // Wakes the settings synchronisation once a trusted domain is stored.
  std::function<void()> request_settings_sync;
  // The preference record was changed from the reader (a trusted domain):
  // the views that show the record read it again.
  std::function<void()> prefs_saved;
};

class ReaderSecurity {
 public:
  ReaderSecurity(ui::Reader& reader, ui::LinkDialog& dialog, reader::ReaderHandlers& handlers,
                 SecurityEnvironment env);
  ~ReaderSecurity();
  ReaderSecurity(const ReaderSecurity&) = delete;
  ReaderSecurity& operator=(const ReaderSecurity&) = delete;

  // Installs the callbacks of `Reader` (remote content) and `LinkDialog`,
  // and the page hooks of the reader.
  void install();

  // A link of a message page, or of any other view of a message, with the
  // text of the anchor that was clicked.
  void on_link_activated(const std::string& account_id, const std::string& anchor_text, const std::string& url);
  // The link shown in the dialog, if any.
  const std::optional<PendingLink>& pending_link() const { return pending_; }

  // The security details panel: opened for one reader entry, rebuilt while
  // open, closed; closing on a new conversation also forgets the key notes.
  void open_security_details(int index);
  void refresh_security_details();
  void close_security_details();
  void close_security_details_and_forget_keys();

 private:
  void prepare_remote_content(std::size_t index, std::string& html, const std::string& unblocked);
  void load_remote_content_settings(std::size_t index);
  struct Loaded;
  // The results of the background tasks, on the user-interface thread.
  // Each names the entry and the request it was started for (the entry's
  // token): an answer for a message no longer shown, or overtaken by a
  // later request of the same message, changes nothing.
  void apply_remote_content_settings(std::uint64_t entry_id, std::uint64_t token, const Loaded& loaded);
  void start_fetch(std::size_t index, bool direct, std::int64_t budget_mb);
  void apply_remote_fetch(std::uint64_t entry_id, std::uint64_t token,
                                core::Result<core::api::RemoteImagesResult> result);
  // A remote-content choice was stored: the views of the record read it
  // again, and the entries waiting for a choice are rendered again.
  void on_remote_prefs_saved();
  void show_images(int index, bool direct);
  void trust_sender_domain(int index);
  void toggle_details(int index);
  // The clicked link, cleaned and checked against the preferences: opened
  // at once, or shown in the dialog (its destination revealed at once when
  // the preferences ask for it).
  void on_link_prepared(PendingLink link);
  void show_pending_link(PendingLink link);
  void close_link_dialog();
  void open_link_from_dialog(bool raw);
  void copy_link();
  // The dialog shows the pending link (again, after a reveal started or
  // ended).
  void refresh_link_dialog();
  void check_link_destination();
  // The service's answer for the link `raw`: merged only while the dialog
  // still shows that link.
  void on_link_checked(const std::string& raw, const RevealAnswer& answer);
  std::optional<std::size_t> index_of(int index) const;
  void recheck_sender_key(int index);
  void use_key_note(int index, bool accept);
  void start_key_import(std::size_t index, std::optional<std::string> named_fingerprint);
  // `reread` is the message read again with the key just added.
  void key_import_finished(std::uint64_t entry_id, std::uint64_t token, std::string outcome,
                           std::optional<std::string> held, std::optional<std::string> fresh,
                           std::optional<core::records::MailDetail> reread);
  void publish_details(const SecurityDetailsContent& content, int index);
  // The key question of a message without details, asked on its own: shown
  // for its entry, or withdrawn (the answer given, the message gone).
  void ask_key_question(std::uint64_t entry_id);
  void withdraw_key_question();
  // The record's question flag down, so that no stale question shows.
  void clear_question_record();
  // One-click unsubscribe: the offer examined once per message shown, the
  // request on the user's press, the outcome on the message's row.
  void decorate_row(const reader::ReaderEntry& entry, ui::ReaderEntry& row);
  void start_unsubscribe_check(const reader::ReaderEntry& entry);
  // Looks the offered sender's key up in the keyring, once per message.
  void examine_sender_key(const reader::ReaderEntry& entry);
  void on_unsubscribe_offer(std::uint64_t entry_id);
  void unsubscribe(int index);
  // The request's outcome: nothing left to do, the list's own page to
  // finish on (opened even when the message is gone), or an error.
  void on_unsubscribe_done(std::uint64_t entry_id, std::uint64_t token,
                           core::Result<std::optional<std::string>> outcome);

  ui::Reader& reader_;
  ui::LinkDialog& dialog_;
  reader::ReaderHandlers& handlers_;
  SecurityEnvironment env_;
  std::optional<PendingLink> pending_;
  bool rules_refresh_started_ = false;
  std::uint64_t next_token_ = 0;
  // The sender key on offer, per message shown (by reader entry id).
  std::map<std::uint64_t, KeyProgress> keys_;
  // The key import running for a message: its token, so that a late answer
  // of a forgotten import changes nothing.
  std::map<std::uint64_t, std::uint64_t> key_tokens_;
  struct Unsubscribing {
    // The message's signed offer was found good: the button shows.
    bool offered = false;
    // 0 not asked yet, 1 may be asked (again), 2 running, 3 done. A list
    // that sends the user to its own page leaves it at 1: the browser
    // finishes it.
    int state = 0;
    std::string text;
    std::uint64_t token = 0;
  };
  std::map<std::uint64_t, Unsubscribing> unsubscribing_;
  int decorator_key_ = 0;
  std::shared_ptr<const bool> handlers_alive_;
  // The entry whose details the panel shows.
  std::optional<std::uint64_t> popup_entry_;
  // The entry whose key question is asked without its details.
  std::optional<std::uint64_t> question_entry_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelv::app::reader_security
