// What the reader's pieces share: the `Reader` global they write, the
// environment the program gave (its hooks included), the entries shown and
// their painted pictures, the open account's sent and drafts folders, the
// keys given to the hooks other features hang on the reader, and the flag
// that tells a late result the handlers are gone. It owns no piece and
// calls none; each piece is handed it by reference and keeps no pointer
// into its entries, which are replaced as messages open and close.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/reader/body_images.h"
#include "app/reader/reader_entries.h"
#include "app/ui/qt_text.h"
#include "app/ui/records.h"
#include "core/commands/secure/decrypt_message.h"
#include "core/records/message.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Composer;
class Reader;
struct ReaderEntry;
}

namespace kelv::app::reader {

struct ReaderEnvironment {
  // The application whose mail commands open and mark the messages.
  shim::AppHandle handle;
  std::function<bool()> dark_theme;
  // Device pixels per logical pixel of the main window.
  std::function<float()> scale;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  // Told when a message was marked read, before the server answers (the
  // list updates its row).
  std::function<void(const std::string& account_id, const std::string& folder, std::uint32_t uid)> marked_read;
  // Told when the user changes a message's read mark ("seen") or star
  // ("flagged") from its card, and again with the old value when the server
  // refused it (the list's row follows the card).
  std::function<void(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                     const std::string& mark, bool value)>
      mark_changed;
  // Told when a message left its folder from the reader (archived, moved
  // to the trash or deleted), once the server agreed.
  std::function<void(const std::string& account_id, const std::string& folder, std::uint32_t uid)> removed;
  // Where decryption looks for keys (the user's keyring and identities
  // when unset).
  std::function<core::commands::secure::DecryptOptions()> decrypt_options;
  // A reply to, or a forward of, one opened message of the reader ("reply"
  // or "forward"), for the composer, with the text its entry took for
  // quoting (empty when it took none).
  std::function<void(const core::records::MailDetail& message, const std::string& account_id,
                     const std::string& mode, const std::string& quote_text)>
      compose;
  // A reply to one item of a list digest (the item as a message), with the
  // item's date as the reader shows it and its author's name.
  std::function<void(const core::records::MailDetail& item, const std::string& account_id,
                     const std::string& date_text, const std::string& author)>
      compose_digest_reply;
  // The text a reply quotes from a message (the composer's): a painted
  // entry takes it once, at its first painting.
  std::function<std::string(const core::records::MailDetail& message)> quote_text_of;
  // Brings a draft already open forward (the composer or the reply under
  // the message); false when none is open.
  std::function<bool()> bring_draft_forward;
  // Shows a toast of the given notice kind with the error's display text
  // (a change the server refused).
  std::function<void(std::uint8_t kind, const std::string& text)> toast;
  // The open message's marks as the reader's bar shows them (unread,
  // starred), and the notice under its subject (its failed load; kind 0
  // shows none): the main window's own properties.
  std::function<void(bool unread, bool starred)> open_message_marks;
  std::function<void(const ui::Notice& notice)> reader_notice;
  // Told before a message page is painted, with the page and its form with
  // the remote addresses in place; may put another page in its place (the
  // remote content once loaded).
  std::function<void(std::size_t index, std::string& html, const std::string& unblocked)> prepare_page;
  // A link of a page was clicked: the entry (past the entries when its
  // message has left the reader since), the address and the text of its
  // anchor.
  std::function<void(std::size_t index, const std::string& url, const std::string& text)> link_activated;
  // The reader's "similar" action: the similar-messages panel of the open
  // message.
  std::function<void()> similar;
  // Asks the user before an action that cannot be undone (the dialog's kind:
  // 2 one copy deleted for good); `accepted` runs only on a yes. Without it
  // nothing is deleted for good.
  std::function<void(int kind, std::function<void()> accepted)> confirm;
  // Opens a link of a message header (http and https only reach it).
  std::function<void(const std::string& url)> open_link;
  // The expired-offer row's "archive" and "trash" of the open message.
  std::function<void(const std::string& action)> offer_action;
  // The top bar's archive, delete and star of the open message, done by
  // the list's actions (which move on to the next row and offer an undo,
  // or star the whole conversation); false when the list does not hold
  // the message.
  std::function<bool(const std::string& action)> open_action;
  // Whether that delete removes the open message for good instead of
  // moving it to the trash (the top bar's delete then says so).
  std::function<bool()> delete_is_permanent;
  // The composer's global, told whether the open message is a draft that
  // its edit button takes up again instead of replying to it.
  ui::Composer* composer = nullptr;
};

struct OpenRequest {
  core::records::MailListItem item;
  std::string account_id;
  // Lower-cased addresses of every account.
  std::vector<std::string> own_addresses;
  // Names of the account's sent and drafts folders.
  std::vector<std::string> sent_and_drafts;
  // The account's folder of the drafts role (empty when it has none).
  std::string drafts_folder;
};

class ReaderContext {
 public:
  ReaderContext(ui::Reader& view, ReaderEnvironment env) : view(view), env(std::move(env)) {}
  ~ReaderContext() { *alive = false; }
  ReaderContext(const ReaderContext&) = delete;
  ReaderContext& operator=(const ReaderContext&) = delete;

  // 0 French, 1 English, 2 German.
  int lang() const { return env.language ? env.language() : 0; }
  // A key for a hook another feature adds (a decorator, a loaded or a
  // content hook), by which it removes it again.
  int next_hook_key() { return ++hook_keys; }

  ui::Reader& view;
  ReaderEnvironment env;
  ReaderRenderState entries;
  std::shared_ptr<BodyImages> images = std::make_shared<BodyImages>();
  // The open account's sent and drafts folders, and its drafts folder.
  std::vector<std::string> sent_and_drafts;
  std::string drafts_folder;
  int hook_keys = 0;
  // Results posted after the handlers are gone find the flag cleared.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// The stored preferences of the application; none while the database is
// not open or they cannot be read.
std::optional<nlohmann::json> stored_prefs(const shim::AppHandle& handle);

}  // namespace kelv::app::reader
