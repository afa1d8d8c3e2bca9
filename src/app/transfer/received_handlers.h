// A received secure-transfer package on the user-interface thread: its
// card under the message that carries it (the check on request and its
// verdict), and the received-file view that opens it (who signed it,
// whether it arrived intact, previews of its pictures, documents and
// texts, and saving its files into a folder the user chose).
//
// Every background result carries the view's generation and is dropped
// when the view was closed or reopened for another package since. Content
// that did not arrive intact is neither previewed nor saved; content
// without a valid signature is not previewed and is saved only once the
// user pressed Save a second time.
#pragma once

#include <atomic>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "app/reader/reader_handlers.h"
#include "app/transfer/received_images.h"
#include "app/transfer/received_rules.h"
#include "app/ui/records.h"
#include "core/kelvpass/files.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Reader;
class Transfer;
}  // namespace kelv::app::ui

namespace kelv::app::transfer {

// The folder the received files go into; nothing when the user cancelled.
struct FolderChoice {
  std::filesystem::path folder;
};
// Asks the user on the user-interface thread; `done` runs there once.
using FolderChooser = std::function<void(std::function<void(std::optional<FolderChoice>)> done)>;

struct ReceivedEnvironment {
  shim::AppHandle handle;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  FolderChooser choose_folder;
  // Whether a package small enough is checked as its message loads (else
  // every package waits for the card's button, as a large one does).
  bool check_on_load = true;
};

// A file's row of the received-file view with its preview prepared: the
// picture decoded, the text read, or the document's bytes kept for the
// thread that renders its pages.
struct PreparedFileRow {
  ui::ReceivedFileEntry entry;
  bool document = false;
  std::vector<std::uint8_t> pdf;
};

// One file of the opened package decrypted for viewing: the package as
// that opening found it, with the fingerprints of the identities it was
// opened with, and the file's position and prepared row.
struct ExtractedFile {
  std::shared_ptr<core::kelvpass::PackageListing> listing;
  std::set<std::string> own;
  std::size_t row = 0;
  PreparedFileRow prepared;
};

// A package of this size or less is checked as soon as its message loads.
inline constexpr std::uint64_t kPackageCheckedAtOnce = 8ull * 1024 * 1024;

class ReceivedTransferState {
 public:
  ReceivedTransferState(ui::Transfer& transfer, ui::Reader& reader, reader::ReaderHandlers& handlers,
                   ReceivedEnvironment env);
  ~ReceivedTransferState();
  ReceivedTransferState(const ReceivedTransferState&) = delete;
  ReceivedTransferState& operator=(const ReceivedTransferState&) = delete;

  // Installs the Transfer and Reader callbacks and the cards' row fields.
  void transfer_callbacks_install();
  std::shared_ptr<const ReceivedImages> images() const { return images_; }

  // The card's actions, by entry and by package position among the
  // entry's packages: reading the package far enough for its verdict, and
  // opening it in the received-file view.
  void reader_transfer_part_start(int entry_index, int package);
  void transfer_package_open(int entry_index, int package);
  // The view's actions.
  void close();
  void show_previews();
  // One file of the opened package, chosen in its list of names: the view
  // is emptied while that file is decrypted for viewing in the background,
  // then shows the package again with that file's preview.
  void transfer_file_open(int row);
  void transfer_files_save();

  // The card fields of one entry.
  void decorate(const reader::ReaderEntry& entry, ui::ReaderEntry& row, int language);
  // A message just loaded: its packages of at most kPackageCheckedAtOnce
  // bytes, or whose content came with the message, are checked at once;
  // larger ones wait for the user's click.
  void reader_transfer_parts_start(std::size_t entry_index);

 private:
  struct Check {
    bool verifying = false;
    bool legacy = false;
    // "not_a_recipient", or the check's own text.
    std::string error;
    // The checked package, with what its verdict depends on: this
    // device's identities and the message's sender.
    std::optional<core::kelvpass::PackageInfo> info;
    std::set<std::string> own;
    std::string sender;
  };
  struct Opened {
    std::shared_ptr<core::kelvpass::PackageListing> listing;
    // The package as it came (standard base64): a save opens it again with
    // the identities this device holds at that moment.
    std::shared_ptr<const std::string> package;
    ContentGate gate;
    std::set<std::string> own;
    // The mail account the package arrived on: a save checks its signer
    // with the directory on that account's behalf.
    std::string account;
  };
  using CheckKey = std::pair<std::uint64_t, std::size_t>;

  // The attachment positions of an entry's packages.
  static std::vector<std::size_t> package_attachments(const reader::ReaderEntry& entry);
  std::optional<std::size_t> entry_position(std::uint64_t entry_id) const;
  void republish(std::uint64_t entry_id);
  void complete_reader_transfer(CheckKey key, core::Result<core::kelvpass::PackageInfo> info,
                                std::set<std::string> own, std::string sender);
  // A new generation, nothing opened, the view's fields emptied.
  void transfer_view_reset();
  // The view's texts, flags, numbers and lists back to empty (the
  // opening flag is the caller's).
  void transfer_view_clear();
  // The signer's trust level, directory flag and name on the view; returns
  // the level.
  int transfer_signer_show(const core::kelvpass::PackageInfo& info, const std::set<std::string>& own);
  // The opened package, or why it could not be opened (its code and text).
  using Listed = std::expected<core::kelvpass::PackageListing, OpenFailure>;
  void complete_transfer_opened(std::uint64_t generation, Listed listing, std::set<std::string> own,
                                std::shared_ptr<const std::string> package, std::string account);
  // The package as a later opening found it (a file's, a save's) takes the
  // place of the one kept; the directory's confirmation of the signer, once
  // given, holds for the same key.
  void take_reopened(std::shared_ptr<core::kelvpass::PackageListing> listing, std::set<std::string> own);
  // The opened package's signer, integrity, verification rows and file
  // names on the view.
  void show_opened_package(const std::set<std::string>& own);
  // Builds the previews of every file of the opened package in the
  // background.
  void build_previews();
  // A file decrypted for viewing, for the view of `generation`: the busy
  // flag of the opening ends, then the file is shown, or the package
  // again with the reason.
  void complete_file_extracted(std::uint64_t generation, std::expected<ExtractedFile, std::string> extracted);
  // The package shown again with its files listed, the extracted one
  // carrying its preview (a document's pages start rendering) and chosen
  // when it has content.
  void open_received_file(std::uint64_t generation, ExtractedFile file);
  // The chosen file's preview, prepared in the background when it is not
  // yet.
  void prepare_chosen_row();
  void transfer_files_show(std::uint64_t generation, std::vector<ui::ReceivedFileEntry> rows,
                      std::vector<std::pair<int, std::vector<std::uint8_t>>> documents, int selected);
  void start_document_preview(std::uint64_t generation, int row, std::vector<std::uint8_t> pdf);
  void document_opened(std::uint64_t generation, int row, int pages, std::string error);
  void transfer_pdf_page_arrived(std::uint64_t generation, int row, int page, QImage image, bool cut);
  void transfer_save_task(std::uint64_t generation, FolderChoice choice);
  // What a save did: nothing (the dialog was cancelled), the reason it
  // failed, or what it wrote, from which the view is shown again.
  void complete_transfer_saved(std::uint64_t generation,
                               std::optional<std::expected<SavedPackage, std::string>> saved);
  texts::Lang lang() const;

  ui::Transfer& transfer_;
  ui::Reader& reader_;
  reader::ReaderHandlers& handlers_;
  std::shared_ptr<const bool> reader_alive_;
  ReceivedEnvironment env_;
  int decorator_key_ = 0;
  int loaded_key_ = 0;
  int content_key_ = 0;
  std::map<CheckKey, Check> checks_;
  // The view: its generation grows at each opening and closing.
  std::uint64_t generation_ = 0;
  // The generation for the render threads: a page of a view left (or of
  // handlers gone, 0) is given up at once.
  std::shared_ptr<std::atomic<std::uint64_t>> rendered_generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::optional<Opened> opened_;
  // Which rows of the listed files carry their preview.
  std::vector<bool> prepared_;
  // The user pressed Save once on content without a valid signature.
  bool save_confirmed_once_ = false;
  std::shared_ptr<ReceivedImages> images_ = std::make_shared<ReceivedImages>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelv::app::transfer
