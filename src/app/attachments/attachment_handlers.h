// The reader's attachment strip, online attachments and digests on the
// user-interface thread: the rows each card shows, the Reader callbacks
// behind them, and the background task that fetches an attachment and saves
// it, opens a private copy of it, shows an attached message in a message
// window or shows a PDF in the viewer. A failed open or preview stays on the
// message's strip, which offers to try again; a failed save is a toast.
#pragma once

#include <QVariantList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/attachments/attachment_files.h"
#include "app/attachments/attachment_rows_model.h"
#include "app/attachments/cloud_links.h"
#include "app/attachments/digest_record.h"
#include "app/attachments/file_saving.h"
#include "app/reader/reader_handlers.h"
#include "base/error.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Reader;
struct Notice;
}  // namespace kelv::app::ui

namespace kelv::app::shell {
struct EmlContent;
}

namespace kelv::app::attachments {

class PdfViewerHandlers;

// The Base64 text of attachment `index` (named `name`) of a message: its
// inline content when the detail carries it, else what the core's
// attachment-content command reads. The core's state must be registered on
// the handle; a program without it stops.
boost::asio::awaitable<core::Result<std::string>> attachment_base64(shim::AppHandle handle, std::string account,
                                                                   std::string folder, std::uint32_t uid,
                                                                   std::size_t index, std::string name,
                                                                   std::optional<std::string> inline_content);

enum class AttachmentAction : std::uint8_t { Save = 0, Open = 1, Preview = 2 };

struct AttachmentEnvironment {
  shim::AppHandle handle;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  SaveDialog save_dialog;
  // Starts the desktop's opener (xdg-open when unset).
  Opener opener;
  // Where private copies are made (the system temporary directory when
  // empty).
  std::filesystem::path temp_root;
  // Shows a toast with a count (the list's toast count).
  std::function<void(const ui::Notice& notice, int count)> notify;
  // Opens a web link with the desktop's browser (the mail view's checked
  // opener when unset).
  std::function<void(const std::string& url)> open_url;
  PdfViewerHandlers* pdf = nullptr;
  // Shows an attached message in a message window of its own (the windows
  // of opened message files when unset); false when it could not be shown.
  std::function<bool(const shell::EmlContent& message, const std::string& name)> show_message;
};

class AttachmentHandlers {
 public:
  AttachmentHandlers(ui::Reader& reader, reader::ReaderHandlers& handlers, AttachmentEnvironment env);
  ~AttachmentHandlers();
  AttachmentHandlers(const AttachmentHandlers&) = delete;
  AttachmentHandlers& operator=(const AttachmentHandlers&) = delete;

  // Installs the Reader callbacks and the card fields.
  void install();
  // `row` is the position in the card's list of shown attachments.
  void action(int entry_index, int row, AttachmentAction action);
  void toggle_digest_part(int entry_index, int part);
  void reply_to_digest_entry(int entry_index, int part);
  void open_online_attachment(const std::string& url);
  void answer_risky_open(bool open);
  // Tries the failed open or preview of the entry's strip again.
  void retry(int entry_index);

  // The card fields of one entry.
  void decorate(const reader::ReaderEntry& entry, ui::ReaderEntry& row, int language);

 private:
  struct Parts {
    std::size_t key = 0;
    // False while a worker reads a large body: the card shows no digest and
    // no online attachments until it is done.
    bool ready = true;
    std::optional<mailview::digest::ListDigest> digest;
    DigestFolds folds;
    std::vector<CloudLink> links;
    // The content ids the HTML body shows: which attachments the list leaves
    // out (none is listed until they are read).
    std::set<std::string> inline_ids;
    // The card's rows of files, the model its record carries: made once
    // for the language they were made in (a message may carry thousands,
    // and its card is updated often); a file's busy state changes its row
    // alone. Made on the window's thread, the model's own.
    std::shared_ptr<AttachmentRowsModel> file_rows;
    // The attachment of each row, ascending.
    std::vector<std::size_t> file_indices;
    int file_rows_language = -1;
    const core::records::MailDetail* file_rows_of = nullptr;
  };
  struct Target {
    std::uint64_t entry_id = 0;
    std::size_t attachment = 0;
  };
  struct Outcome {
    AttachmentAction action = AttachmentAction::Save;
    bool failed = false;
    bool cancelled = false;
    std::string text;  // failure text, or the saved path
    std::string name;
    std::vector<std::uint8_t> bytes;  // preview
    std::shared_ptr<const shell::EmlContent> message;  // an attached message to show
    bool download_failed = false;  // the file could not be fetched at all
  };
  // The open or preview that failed last on an entry's strip.
  struct Failure {
    std::size_t attachment = 0;
    AttachmentAction action = AttachmentAction::Open;
    std::string reason;
    bool download_failed = false;
  };

  // `detail`: the entry's own, read by the caller after its check.
  Parts& parts_of(const reader::ReaderEntry& entry, const core::records::MailDetail& detail);
  std::optional<std::size_t> entry_position(std::uint64_t entry_id) const;
  void start(std::size_t entry, std::size_t attachment, AttachmentAction action);
  void complete_attachment_fetch(Target target, Outcome outcome);
  void fail_on_strip(Target target, AttachmentAction action, std::string reason, bool download_failed = false);
  // Opening a program or a script is refused: a notice asks to save it.
  void refuse_open(const std::string& name);
  void set_busy(Target target, bool busy);

  ui::Reader& reader_;
  reader::ReaderHandlers& handlers_;
  std::shared_ptr<const bool> reader_alive_;
  int decorator_key_ = 0;
  AttachmentEnvironment env_;
  std::map<std::uint64_t, Parts> parts_;
  std::set<std::pair<std::uint64_t, std::size_t>> busy_;
  std::map<std::uint64_t, Failure> failures_;
  std::optional<Target> risky_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelv::app::attachments
