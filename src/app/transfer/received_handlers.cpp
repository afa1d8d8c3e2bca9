/*
 * Joins the reader's package cards and the received-transfer view to the opening, previewing and
 * saving of packages. A request enters on the user-interface thread, runs in a detached task and
 * comes back through post_to_ui, where the answer is dropped if these handlers are gone. The cards
 * keep their results in checks_, by entry id and package position. The view keeps its package in
 * opened_, which an opening must fill before previews or saving do anything, and generation_ tells
 * answers for what it shows from those for what it left.
 */
#include "app/transfer/received_handlers.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <system_error>
#include <thread>
#include <tuple>

#include "app/texts/date_texts.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/texts/catalogue.h"
#include "app/texts/package_texts.h"
#include "app/ui/globals.h"
#include "app/ui/qt_text.h"
#include "app/ui/row_model.h"
#include "core/api/directory/sender_check.h"
#include "core/commands/kelvpass/list_received.h"
#include "core/commands/kelvpass/open_received.h"
#include "core/commands/kelvpass/package_text.h"
#include "core/commands/messages/attachment_content.h"
#include "core/crypto/identity_keys.h"
#include "base/text/unicode.h"
#include "core/raster/svg.h"
#include "core/state/app_state.h"
#include "pdfview/bounded_render.h"
#include "pdfview/pdf_document.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::transfer {

namespace {

namespace kp = core::kelvpass;
using texts::TextKey;

// At most this much of a text file is shown in its preview.
constexpr std::size_t kTextPreviewBytes = 256 * 1024;

// What a task needs to find a package again, copied out of the reader's entry on the
// user-interface thread, so that the task does not depend on entries that may change meanwhile.
// inline_content, when present, makes the message coordinates unnecessary.
struct Source {
  std::string account;
  std::string folder;
  std::uint32_t uid = 0;
  std::size_t attachment = 0;
  std::string name;
  std::optional<std::string> inline_content;
};

// The package as standard base64: the message's own copy when the reader
// holds it, else the attachment fetched again.
boost::asio::awaitable<core::Result<std::string>> package_text(core::state::AppState& state, Source source) {
  if (source.inline_content) co_return *source.inline_content;
  auto fetching = core::commands::messages::get_attachment_content(state, source.account, source.folder, source.uid,
                                                                   source.attachment, source.name);
  auto content = co_await std::move(fetching);
  co_return content;
}

// The fingerprints of this device's transfer identities.
std::set<std::string> own_fingerprints(const core::state::AppState& state) {
  // An unreadable database or identity list gives an empty set, not an error: the package is still
  // opened, and its signer is then judged as if no key were this device's own.
  std::set<std::string> out;
  auto db = core::state::database_handle(state);
  if (!db) return out;
  auto ids = kp::load_local_identities(**db);
  if (!ids) return out;
  for (const auto& id : *ids) out.insert(core::crypto::identity_fingerprint(id));
  return out;
}

std::string sender_address(const reader::ReaderEntry& e) {
  if (e.detail && e.detail->from) return e.detail->from->addr;
  return e.summary.fromAddr.value_or("");
}

// Without original_files, or with an empty list, the single info.filename stands in, so the result
// has at least one entry.
std::vector<std::string> package_file_names(const kp::PackageInfo& info) {
  if (info.original_files && !info.original_files->empty()) return *info.original_files;
  return {info.filename};
}

// What an opening hands back: the package's result, with the fingerprints
// of this device's identities its verdict is judged against.
template <class T>
struct Opening {
  core::Result<T> result;
  std::set<std::string> own;
  // The package's text, kept for saving its files (the transfer view's
  // opening only).
  std::shared_ptr<const std::string> package;
};

// The package of a message the reader shows, checked: its bytes as the
// reader holds them or fetched again, then opened far enough to name its
// sender and files.
boost::asio::awaitable<Opening<kp::PackageInfo>> reader_transfer_task(shim::AppHandle handle, Source source,
                                                                          bool defer_gnupg) {
  auto* state = handle.valid() ? handle.state_lookup<core::state::AppState>() : nullptr;
  if (state == nullptr)
    co_return Opening<kp::PackageInfo>{core::fail(core::CoreError::message("base indisponible")), {}, {}};
  const std::string account = source.account;
  auto fetching = package_text(*state, std::move(source));
  auto text = co_await std::move(fetching);
  if (!text) co_return Opening<kp::PackageInfo>{std::unexpected(text.error()), {}, {}};
  auto own = own_fingerprints(*state);
  auto opening = core::commands::kelvpass::open_received_package(*state, account, std::move(*text), defer_gnupg);
  auto info = co_await std::move(opening);
  co_return Opening<kp::PackageInfo>{std::move(info), std::move(own), {}};
}

// The package chosen for the transfer view, opened with its files listed
// and its sender checked with the directory.
boost::asio::awaitable<Opening<kp::PackageListing>> transfer_package_task(shim::AppHandle handle, Source source) {
  auto* state = handle.valid() ? handle.state_lookup<core::state::AppState>() : nullptr;
  if (state == nullptr)
    co_return Opening<kp::PackageListing>{core::fail(core::CoreError::message("base indisponible")), {}, {}};
  const std::string account = source.account;
  auto fetching = package_text(*state, std::move(source));
  auto text = co_await std::move(fetching);
  if (!text) co_return Opening<kp::PackageListing>{std::unexpected(text.error()), {}, {}};
  auto own = own_fingerprints(*state);
  // Copied before the text is moved into the listing task: saving and viewing decode this same
  // text again later.
  auto package = std::make_shared<const std::string>(*text);
  auto listing_task = core::commands::kelvpass::list_received_package(*state, std::move(*text));
  auto listing = co_await std::move(listing_task);
  if (listing) {
    if (auto db = core::state::database_handle(*state)) {
      // The return value is not read, so a directory that cannot confirm the sender does not turn
      // a listed package into a failed one.
      auto checking = core::api::directory::check_sender_with_directory(**db, account, listing->info);
      co_await std::move(checking);
    }
  }
  co_return Opening<kp::PackageListing>{std::move(listing), std::move(own), std::move(package)};
}

// This device's transfer identities, read from the database now.
std::expected<kp::LocalIdentities, std::string> identities_now(shim::AppHandle handle) {
  // Read again for each view or save, so that identities added or removed since the opening count.
  // Each way to fail becomes a text, which the callers pass on unchanged.
  auto* state = handle.valid() ? handle.state_lookup<core::state::AppState>() : nullptr;
  if (state == nullptr) return std::unexpected(core::CoreError::message("base indisponible").text());
  auto db = core::state::database_handle(*state);
  if (!db) return std::unexpected(db.error().text());
  auto ids = kp::load_local_identities(**db);
  if (!ids) return std::unexpected(ids.error().text());
  return std::move(*ids);
}

using Saved = std::expected<SavedPackage, std::string>;

// The save of an opened package into `destination`: this device's transfer
// identities read from the database, then the receive step with them on
// the blocking pool, then the signer of what was saved checked with the
// directory on behalf of `account`, as after every opening.
boost::asio::awaitable<Saved> receive_into(shim::AppHandle handle, std::shared_ptr<const std::string> package,
                                           std::filesystem::path destination, std::string account, texts::Lang lang) {
  auto ids = identities_now(handle);
  if (!ids) co_return std::unexpected(std::move(ids.error()));
  // The job takes what it needs by copy or move, so it does not depend on the coroutine's
  // variables while it runs on the pool.
  auto work = shim::spawn_blocking(
      [package = std::move(package), ids = std::move(*ids), destination = std::move(destination), lang]() -> Saved {
        auto bytes = core::commands::kelvpass::decode_package_text(*package);
        if (!bytes) return std::unexpected(bytes.error().text(static_cast<int>(lang)));
        return receive_transfer_package(*bytes, ids, destination, lang);
      });
  auto done = co_await work.join();
  // Two layers of failure: done itself fails when the job could not be run to its end, *done when
  // the package could not be received. The directory is asked only after both succeeded.
  if (!done) co_return std::unexpected(done.error().text());
  if (!*done) co_return std::move(*done);
  auto* state = handle.valid() ? handle.state_lookup<core::state::AppState>() : nullptr;
  if (state != nullptr) {
    if (auto db = core::state::database_handle(*state)) {
      auto checking = core::api::directory::check_sender_with_directory(**db, std::move(account), (*done)->listing.info);
      co_await std::move(checking);
    }
  }
  co_return std::move(*done);
}

// A file's row in the view as listed: its name, its size and the preview
// its type gives (none for a file over the limit, which is never decoded),
// with nothing prepared yet.
ui::ReceivedFileEntry listed_file_row(const kp::PackageFile& f, std::uint8_t language) {
  ui::ReceivedFileEntry r;
  r.name = q(f.name);
  const auto [unit, number] = texts::format_size_short(f.data.size(), language);
  r.size_text = q(number);
  r.size_unit = unit;
  r.preview_kind = preview_kind(kp::content_type_for_name(f.name).type, !f.data.empty());
  if (too_large_for_preview(f.data.size())) {
    r.too_large = true;
    r.preview_kind = 0;
  }
  r.pages = QVariantList();
  return r;
}

// Starts from the listed row and adds what its kind calls for: 1 decodes a picture, 3 takes text,
// 2 only copies the bytes into out.pdf, because the pages are drawn later by
// start_document_preview. Kind 0, as for a file over the limit, passes through unchanged. It runs
// on the blocking pool, so it returns the row for the caller to show and leaves the view alone.
PreparedFileRow prepare_file_row(const kp::PackageFile& f, std::size_t index, std::uint64_t generation,
                                 ReceivedImages& images, std::uint8_t language) {
  PreparedFileRow out{listed_file_row(f, language), false, {}};
  ui::ReceivedFileEntry& r = out.entry;
  const std::string_view type = kp::content_type_for_name(f.name).type;
  if (r.preview_kind == 1) {
    QImage picture;
    const std::string_view bytes(reinterpret_cast<const char*>(f.data.data()), f.data.size());
    // An SVG is drawn to PNG first and then loaded like the other pictures. A failure other than
    // running out of time leaves the picture null, with no text of its own.
    if (type == "image/svg+xml") {
      auto png = core::raster::svg_to_png(bytes);
      if (png) {
        picture.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()));
      } else if (png.error().is(base::texts::CoreText::Raster_svg_took_too_long)) {
        // A picture that ran out of time says why it is not shown.
        r.error = q(png.error().detail(language));
      }
    } else {
      picture.loadFromData(reinterpret_cast<const uchar*>(f.data.data()), static_cast<int>(f.data.size()));
    }
    // Bytes that could not be decoded give kind 4 in place of a picture. The others go to the
    // store under a name made of generation and index, such as g7-f2 for the third file in
    // generation 7.
    if (picture.isNull()) {
      r.preview_kind = 4;
    } else {
      r.image_width = picture.width();
      r.image_height = picture.height();
      r.image = images.put(QStringLiteral("g%1-f%2").arg(generation).arg(index), std::move(picture));
    }
  } else if (r.preview_kind == 3) {
    // A 1 MiB file gives its first 262144 bytes. The cut is by bytes, so a character split by it
    // ends the text as a replacement character.
    const std::size_t n = std::min(f.data.size(), kTextPreviewBytes);
    // Bytes that are not UTF-8 show as replacement characters.
    r.text = QString::fromUtf8(reinterpret_cast<const char*>(f.data.data()), static_cast<qsizetype>(n));
  } else if (r.preview_kind == 2) {
    out.document = true;
    out.pdf = f.data;
  }
  return out;
}

// The file at `row` (named `name`) of the package text `package`, decrypted
// for viewing: the package opened again with this device's identities, so
// that what is shown is what they unseal now, and that one file prepared.
boost::asio::awaitable<std::expected<ExtractedFile, std::string>> extract_for_viewing(
    shim::AppHandle handle, std::shared_ptr<const std::string> package, std::size_t row, std::string name,
    std::shared_ptr<ReceivedImages> images, std::uint64_t generation, texts::Lang lang) {
  using Extracted = std::expected<ExtractedFile, std::string>;
  auto ids = identities_now(handle);
  if (!ids) co_return std::unexpected(std::move(ids.error()));
  auto work = shim::spawn_blocking([package = std::move(package), ids = std::move(*ids), row, name = std::move(name),
                                    images = std::move(images), generation, lang]() -> Extracted {
    const auto language = static_cast<std::uint8_t>(lang);
    auto bytes = core::commands::kelvpass::decode_package_text(*package);
    if (!bytes) return std::unexpected(bytes.error().text(language));
    auto listing = reopen_package(*bytes, ids, lang);
    if (!listing) return std::unexpected(std::move(listing.error()));
    // The row was chosen from the earlier listing. If the reopened package has fewer files or
    // another name at that place, the request fails here instead of showing a different file.
    if (row >= listing->files.size() || listing->files[row].name != name)
      return std::unexpected(std::string(texts::text(TextKey::ReceivedTexts_file_missing_text, lang)));
    ExtractedFile out;
    out.row = row;
    out.prepared = prepare_file_row(listing->files[row], row, generation, *images, language);
    out.listing = std::make_shared<kp::PackageListing>(std::move(*listing));
    out.own = own_fingerprints_of(ids);
    return out;
  });
  auto done = co_await work.join();
  if (!done) co_return std::unexpected(done.error().text());
  co_return std::move(*done);
}

}  // namespace

ReceivedTransferState::ReceivedTransferState(ui::Transfer& transfer, ui::Reader& reader, reader::ReaderHandlers& handlers,
                                   ReceivedEnvironment env)
    : transfer_(transfer), reader_(reader), handlers_(handlers), reader_alive_(handlers.alive()), env_(std::move(env)) {}

ReceivedTransferState::~ReceivedTransferState() {
  *alive_ = false;
  // The threads that draw PDF pages are not joined; they compare this number with their own
  // generation and stop at the next test.
  rendered_generation_->store(0);
  // The reader's handlers may be gone already, hence the liveness test before they are called; a
  // key of 0 means the hook was not added.
  if (*reader_alive_ && decorator_key_ != 0) handlers_.remove_row_decorator(decorator_key_);
  if (*reader_alive_ && loaded_key_ != 0) handlers_.remove_loaded_hook(loaded_key_);
  if (*reader_alive_ && content_key_ != 0) handlers_.remove_content_replaced_hook(content_key_);
}

texts::Lang ReceivedTransferState::lang() const { return texts::language_of(env_.language ? env_.language() : 0); }

void ReceivedTransferState::transfer_callbacks_install() {
  // The callbacks stay with the globals: they do nothing once these
  // handlers are gone, nor when called from another thread than the
  // window's.
  auto guarded = [this](auto fn) {
    return runtime::ui_guarded(alive_, [this, fn](auto... args) { fn(this, args...); });
  };
  using H = ReceivedTransferState;
  transfer_.on_close_received_view(guarded([](H* h) { h->close(); }));
  transfer_.on_show_previews(guarded([](H* h) { h->show_previews(); }));
  transfer_.on_open_package_file(guarded([](H* h, int row) { h->transfer_file_open(row); }));
  transfer_.on_save_received_file(guarded([](H* h) { h->transfer_files_save(); }));
  // A file chosen among the previews gets its own once it is shown.
  QObject::connect(&transfer_, &ui::Transfer::preview_indexChanged, &transfer_, [this, alive = alive_] {
    // This signal also fires when the code itself moves the index; prepare_chosen_row sorts that
    // out by its own tests, above all that the files are listed.
    if (*alive) prepare_chosen_row();
  });
  reader_.on_verify_transfer_package(
      guarded([](H* h, int entry, int package) { h->reader_transfer_part_start(entry, package); }));
  reader_.on_open_transfer_package(guarded([](H* h, int entry, int package) { h->transfer_package_open(entry, package); }));
  loaded_key_ = handlers_.add_loaded_hook([this](std::size_t index) { reader_transfer_parts_start(index); });
  // Checks are kept by package position: a decryption that replaced the
  // attachments leaves none of them standing for another package.
  content_key_ = handlers_.add_content_replaced_hook([this](std::size_t index) {
    const auto& all = handlers_.entries().entries();
    if (index >= all.size()) return;
    const auto id = all[index].entry_id;
    std::erase_if(checks_, [id](const auto& kv) { return kv.first.first == id; });
  });
  decorator_key_ = handlers_.add_row_decorator(
      [this](std::size_t, const reader::ReaderEntry& entry, ui::ReaderEntry& row, int language) {
        decorate(entry, row, language);
      });
}

// Finds the attachments whose name ends in .kvpf in any letter case and returns their positions.
// Elsewhere a package number is an index into this list, not into the attachments: with a.png,
// B.KVPF and c.kvpf the result is {1, 2}, so package 1 is attachment 2.
std::vector<std::size_t> ReceivedTransferState::package_attachments(const reader::ReaderEntry& entry) {
  std::vector<std::size_t> out;
  if (!entry.detail) return out;
  const auto& all = entry.detail->attachments;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (base::text::lower_full(all[i].name).ends_with(".kvpf")) out.push_back(i);
  return out;
}

void ReceivedTransferState::reader_transfer_parts_start(std::size_t entry_index) {
  const auto& all = handlers_.entries().entries();
  if (!env_.check_on_load || entry_index >= all.size() || !all[entry_index].detail) return;
  const auto positions = package_attachments(all[entry_index]);
  for (std::size_t p = 0; p < positions.size(); ++p) {
    // Each start may have shown the entry anew: it is read again.
    const auto& detail = handlers_.entries().entries()[entry_index].detail;
    if (!detail) return;
    const auto& a = detail->attachments[positions[p]];
    // A small package, or one whose bytes the message already holds, is checked without being
    // asked; a larger one waits for on_verify_transfer_package, which spares a fetch that may not
    // be wanted.
    if (a.size <= kPackageCheckedAtOnce || a.contentBase64)
      reader_transfer_part_start(static_cast<int>(entry_index), static_cast<int>(p));
  }
}

// Checks and answers hold the entry id, since a position noted when a task started may no longer
// fit when it ends.
std::optional<std::size_t> ReceivedTransferState::entry_position(std::uint64_t entry_id) const {
  const auto& all = handlers_.entries().entries();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].entry_id == entry_id) return i;
  return std::nullopt;
}

void ReceivedTransferState::republish(std::uint64_t entry_id) {
  if (auto position = entry_position(entry_id)) handlers_.republish(*position);
}

// Called as a row decorator of the reader. Each package starts from a map with its keys at neutral
// values and is then overlaid with its check, so the card reads the same keys whether a check ran
// or not. Without a loaded detail the list is empty.
void ReceivedTransferState::decorate(const reader::ReaderEntry& entry, ui::ReaderEntry& row, int language) {
  QVariantList packages;
  if (!entry.detail) {
    row.transfer_packages = packages;
    return;
  }
  const auto positions = package_attachments(entry);
  const auto l = texts::language_of(language);
  for (std::size_t p = 0; p < positions.size(); ++p) {
    const auto& a = entry.detail->attachments[positions[p]];
    const auto [unit, number] = texts::format_size_short(a.size, static_cast<std::uint8_t>(language));
    QVariantMap m{{QStringLiteral("file_name"), q(a.name)},       {QStringLiteral("size_value"), q(number)},
                  {QStringLiteral("size_unit"), unit},            {QStringLiteral("legacy"), 0},
                  {QStringLiteral("verifying"), false},           {QStringLiteral("error"), QString()},
                  {QStringLiteral("verdict"), QString()},         {QStringLiteral("verdict_note"), QString()},
                  {QStringLiteral("level"), 0},                   {QStringLiteral("files"), QStringList()},
                  {QStringLiteral("not_for_you"), false}};
    if (auto found = checks_.find({entry.entry_id, p}); found != checks_.end()) {
      const Check& c = found->second;
      m[QStringLiteral("legacy")] = c.legacy ? 1 : 0;
      m[QStringLiteral("verifying")] = c.verifying;
      m[QStringLiteral("error")] = c.error == "not_a_recipient" ? q(texts::not_a_recipient_text(l)) : q(c.error);
      // The card words this one itself, so that it follows the language.
      m[QStringLiteral("not_for_you")] = c.error == "not_a_recipient";
      if (c.error == kPackageAltered) {
        // Refused before any key was used: the verdict of an altered
        // package, not the reader's own words.
        m[QStringLiteral("error")] = QString();
        m[QStringLiteral("verdict")] = q(texts::package_check_title(l, 0));
        m[QStringLiteral("verdict_note")] = q(texts::package_check_detail(l, 0));
        m[QStringLiteral("level")] = 2;
      }
      // Present only after a check succeeded, when the error is empty; the verdict is worked out
      // anew on each call from the sender and the own fingerprints kept with the check.
      if (c.info) {
        const auto verdict = package_verdict(*c.info, c.sender, c.own, l);
        m[QStringLiteral("verdict")] = q(verdict.title);
        m[QStringLiteral("verdict_note")] = q(verdict.note);
        m[QStringLiteral("level")] = verdict.level;
        QStringList files;
        for (const auto& f : package_file_names(*c.info)) files << q(f);
        m[QStringLiteral("files")] = files;
      }
    }
    packages.push_back(m);
  }
  row.transfer_packages = packages;
}

// Starts the check of one package card, both on load and when the user asks. The numbers come as
// signed ints from the window, so negatives are refused before the casts; one out of range does
// nothing.
void ReceivedTransferState::reader_transfer_part_start(int entry_index, int package) {
  const auto& all = handlers_.entries().entries();
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= all.size()) return;
  const auto& e = all[static_cast<std::size_t>(entry_index)];
  const auto positions = package_attachments(e);
  if (!e.detail || package < 0 || static_cast<std::size_t>(package) >= positions.size()) return;
  const CheckKey key{e.entry_id, static_cast<std::size_t>(package)};
  // Cards of messages the reader no longer shows keep nothing.
  std::erase_if(checks_, [this](const auto& kv) { return !entry_position(kv.first.first); });
  // Taken after the clean-up above, so that the reference is not to a check being erased. A first
  // request creates an empty check here; one that failed earlier is found again and may run anew.
  Check& c = checks_[key];
  // A check runs once at a time, and a verdict is final.
  if (c.verifying || c.info) return;
  c.verifying = true;
  c.error.clear();
  // A legacy package is opened with gpg only once the user asked for it
  // again after its note said so (gpg may ask for the key's passphrase).
  const bool defer_gnupg = !c.legacy;
  republish(e.entry_id);
  const auto& a = e.detail->attachments[positions[static_cast<std::size_t>(package)]];
  Source source{handlers_.entries().account_id(), e.folder, e.uid, positions[static_cast<std::size_t>(package)], a.name,
                a.contentBase64};
  // What the task uses is copied or moved in; the pointer to these handlers is carried along only
  // for the posted part, after alive has been tested on the user-interface thread.
  shim::spawn_detached([this, alive = alive_, key, source = std::move(source), sender = sender_address(e), defer_gnupg,
                        handle = env_.handle]() mutable -> boost::asio::awaitable<void> {
    auto done = co_await reader_transfer_task(handle, std::move(source), defer_gnupg);
    runtime::post_to_ui([this, alive, key, sender, done = std::move(done)]() mutable {
      if (*alive) complete_reader_transfer(key, std::move(done.result), std::move(done.own), sender);
    });
  });
}

void ReceivedTransferState::complete_reader_transfer(CheckKey key, core::Result<kp::PackageInfo> info,
                                                std::set<std::string> own, std::string sender) {
  // The check may have been erased while the task ran, its message having left the reader or its
  // attachments having been replaced; the answer is then dropped.
  auto found = checks_.find(key);
  if (found == checks_.end()) return;
  Check& c = found->second;
  c.verifying = false;
  if (!info) {
    const std::string text = info.error().text();
    // The package needs gpg and was not opened. This sets legacy with no error, and the next start
    // sees the flag and passes defer_gnupg as false.
    if (text.contains("needs_gnupg")) {
      c.legacy = true;
      c.error.clear();
    } else if (text.contains("not_a_recipient")) {
      c.error = "not_a_recipient";
    } else if (is_altered_package(info.error())) {
      c.error = kPackageAltered;
    } else {
      c.error = text;
    }
  } else {
    c.info = std::move(*info);
    c.own = std::move(own);
    c.sender = std::move(sender);
  }
  republish(key.first);
}

void ReceivedTransferState::transfer_view_reset() {
  // Raising the generation first makes answers still under way for the previous package count as
  // outdated; storing it in rendered_generation_ tells the drawing threads the same. If generation
  // 4 was shown, a task that carries 4 now finds 5, and its answer is dropped.
  ++generation_;
  rendered_generation_->store(generation_);
  opened_.reset();
  save_confirmed_once_ = false;
  images_->clear();
  transfer_.set_receive_opening(true);
  transfer_view_clear();
}

// Empties what the view shows but leaves opened_, the generation and the save confirmation alone,
// so transfer_file_open can clear the view and still have the package to come back to.
void ReceivedTransferState::transfer_view_clear() {
  transfer_.set_open_error_kind(0);
  transfer_.set_open_error_detail(QString());
  transfer_.set_receive_loaded(false);
  transfer_.set_transfer_status_text(QString());
  transfer_.set_transfer_message(QString());
  transfer_.set_receive_saving(false);
  transfer_.set_receive_listing(false);
  // Lowered before the preview index is set back to 0 below: that change may call
  // prepare_chosen_row, which returns at once while no files are listed.
  transfer_.set_receive_files_listed(false);
  prepared_.clear();
  if (auto* m = dynamic_cast<ui::RowModel<ui::ReceivedFileEntry>*>(transfer_.get_receive_files())) m->set_rows({});
  if (auto* m = dynamic_cast<ui::RowModel<ui::TextLine>*>(transfer_.get_package_files())) m->set_rows({});
  if (auto* m = dynamic_cast<ui::RowModel<ui::ReceiveCheck>*>(transfer_.get_receive_checks())) m->set_rows({});
  transfer_.set_receive_file_count(0);
  transfer_.set_preview_index(0);
  transfer_.set_sender_trust(0);
  transfer_.set_sender_from_directory(false);
  transfer_.set_sender_label(QString());
  transfer_.set_receive_intact(false);
  transfer_.set_receive_risky(false);
  transfer_.set_receive_previewable(false);
}

void ReceivedTransferState::transfer_package_open(int entry_index, int package) {
  const auto& all = handlers_.entries().entries();
  if (entry_index < 0 || static_cast<std::size_t>(entry_index) >= all.size()) return;
  const auto& e = all[static_cast<std::size_t>(entry_index)];
  const auto positions = package_attachments(e);
  if (!e.detail || package < 0 || static_cast<std::size_t>(package) >= positions.size()) return;
  // Not while a file of the open package is being opened.
  if (transfer_.get_receive_listing()) return;
  const std::size_t at = positions[static_cast<std::size_t>(package)];
  const auto& a = e.detail->attachments[at];
  // The view is emptied before the new name is set and shown, so that nothing of the previous
  // package appears under it. This also moves the generation that the task below carries.
  transfer_view_reset();
  transfer_.set_receive_from_message(true);
  transfer_.set_receive_file_name(q(a.name));
  transfer_.set_received_view_open(true);
  Source source{handlers_.entries().account_id(), e.folder, e.uid, at, a.name, a.contentBase64};
  // Copied before source is moved into the task; it travels with the answer into opened_, where a
  // later save needs it.
  std::string account = source.account;
  shim::spawn_detached([this, alive = alive_, generation = generation_, source = std::move(source),
                        account = std::move(account), handle = env_.handle]() mutable -> boost::asio::awaitable<void> {
    auto done = co_await transfer_package_task(handle, std::move(source));
    // A failure goes to the view with its code and text.
    Listed listed = done.result ? Listed(std::move(*done.result)) : std::unexpected(open_failure_of(done.result.error()));
    runtime::post_to_ui([this, alive, generation, listed = std::move(listed), own = std::move(done.own),
                         package = std::move(done.package), account = std::move(account)]() mutable {
      if (*alive)
        complete_transfer_opened(generation, std::move(listed), std::move(own), std::move(package), std::move(account));
    });
  });
}

void ReceivedTransferState::complete_transfer_opened(std::uint64_t generation, Listed listing, std::set<std::string> own,
                                                     std::shared_ptr<const std::string> package, std::string account) {
  // The view was closed or given another package since; even the opening indicator is left alone,
  // as it now belongs to the newer generation.
  if (generation != generation_) return;
  // The opening indicator ends; the view stays open, with the package or
  // with why it could not be opened.
  transfer_.set_receive_opening(false);
  if (!listing) {
    const OpenErrorShown shown = open_error_shown(listing.error());
    transfer_.set_open_error_kind(shown.kind);
    // The view words a package meant for others itself: nothing else.
    if (shown.kind != 1) transfer_.set_open_error_detail(q(shown.detail));
    return;
  }
  Opened o;
  o.listing = std::make_shared<kp::PackageListing>(std::move(*listing));
  o.own = std::move(own);
  o.package = std::move(package);
  o.account = std::move(account);
  opened_ = std::move(o);
  show_opened_package(opened_->own);
}

void ReceivedTransferState::take_reopened(std::shared_ptr<kp::PackageListing> listing, std::set<std::string> own) {
  // The directory's confirmation of the signer, given when the package
  // was opened, holds for the same key; a later opening never takes a
  // confirmation back.
  if (!opened_) return;
  // Only the step from "directory" to "tofu" is undone, and only with the same fingerprint and the
  // same signing keys. A signer that changed in one of these, or comes back with another trust
  // value, stands as the new opening found it.
  const auto& before = opened_->listing->info.signer;
  auto& after = listing->info.signer;
  if (before && after && before->trust == "directory" && after->trust == "tofu" &&
      before->fingerprint == after->fingerprint && before->signing_keys == after->signing_keys)
    after->trust = before->trust;
  opened_->listing = std::move(listing);
  opened_->own = std::move(own);
}

// Puts the package of opened_ on the view, after an opening, a file viewed or a save. The signer's
// level is worked out first, since both the gate and the list of checks depend on it; the gate is
// kept in opened_, where previews, single files and saving consult it. receive_loaded is raised
// last, when names, checks and flags are in place.
void ReceivedTransferState::show_opened_package(const std::set<std::string>& own) {
  if (!opened_) return;
  auto& opened = *opened_;
  const auto& info = opened.listing->info;
  const int level = transfer_signer_show(info, own);
  opened.gate = content_gate(level, info.checksums_ok);
  std::vector<ui::ReceiveCheck> checks;
  for (auto& c : verification_checks(info, level)) checks.push_back(ui::ReceiveCheck{q(c.kind), c.passed, q(c.detail)});
  if (auto* m = dynamic_cast<ui::RowModel<ui::ReceiveCheck>*>(transfer_.get_receive_checks())) m->set_rows(std::move(checks));
  transfer_.set_receive_intact(info.checksums_ok);
  transfer_.set_receive_risky(opened.gate.risky);
  transfer_.set_receive_previewable(opened.gate.previewable);
  std::vector<ui::TextLine> names;
  for (const auto& f : opened.listing->files) names.push_back(ui::TextLine{q(f.name)});
  transfer_.set_receive_file_count(static_cast<int>(names.size()));
  if (auto* m = dynamic_cast<ui::RowModel<ui::TextLine>*>(transfer_.get_package_files())) m->set_rows(std::move(names));
  transfer_.set_receive_loaded(true);
}

int ReceivedTransferState::transfer_signer_show(const kp::PackageInfo& info, const std::set<std::string>& own) {
  const int level = signer_level(info.signer, own);
  transfer_.set_sender_trust(level);
  // Trust alone is not enough: a signer not marked valid is not shown as confirmed by the
  // directory.
  transfer_.set_sender_from_directory(info.signer && info.signer->valid && info.signer->trust == "directory");
  transfer_.set_sender_label(info.signer ? q(signer_label(*info.signer)) : QString());
  return level;
}

void ReceivedTransferState::close() {
  transfer_.set_received_view_open(false);
  // The reset raises the generation, so an opening, preview or save still running ends without
  // touching the closed view. A save's files may still be written, as the task itself is not
  // stopped.
  transfer_view_reset();
  transfer_.set_receive_from_message(false);
  transfer_.set_receive_file_name(QString());
}

void ReceivedTransferState::show_previews() {
  // Does nothing while files are being prepared or once they are listed, so a repeated request
  // does not build the previews twice.
  if (!opened_ || transfer_.get_receive_listing() || transfer_.get_receive_files_listed()) return;
  const auto l = lang();
  if (!opened_->gate.previewable) {
    transfer_.set_transfer_message(q(texts::text(
        opened_->listing->info.checksums_ok ? TextKey::ReceivedTexts_preview_blocked_text
                                            : TextKey::ReceivedTexts_altered_blocked_text,
        l)));
    return;
  }
  transfer_.set_receive_listing(true);
  transfer_.set_transfer_message(QString());
  build_previews();
}

void ReceivedTransferState::transfer_file_open(int row) {
  if (!opened_ || row < 0 || static_cast<std::size_t>(row) >= opened_->listing->files.size()) return;
  if (transfer_.get_receive_listing()) return;
  // The gate refuses before the package is opened again for the file. The text depends on the
  // checksums: altered contents when they do not hold, otherwise the one for blocked previews.
  if (!opened_->gate.previewable) {
    const auto l = lang();
    transfer_.set_transfer_message(q(texts::text(
        opened_->listing->info.checksums_ok ? TextKey::ReceivedTexts_preview_blocked_text
                                            : TextKey::ReceivedTexts_altered_blocked_text,
        l)));
    return;
  }
  // Pages of the previews shown so far stop coming: the rows they were
  // for are rebuilt.
  ++generation_;
  rendered_generation_->store(generation_);
  images_->clear();
  const std::string name = opened_->listing->files[static_cast<std::size_t>(row)].name;
  // Only the view is emptied: opened_ stays, so that a failure can show the package again.
  // receive_listing is raised afterwards because the clearing lowers it.
  transfer_view_clear();
  transfer_.set_receive_listing(true);
  transfer_.set_receive_file_name(q(name));
  shim::spawn_detached([this, alive = alive_, generation = generation_, handle = env_.handle, package = opened_->package,
                        row = static_cast<std::size_t>(row), name, images = images_,
                        l = lang()]() mutable -> boost::asio::awaitable<void> {
    auto extracting = extract_for_viewing(handle, std::move(package), row, std::move(name), std::move(images), generation, l);
    auto done = co_await std::move(extracting);
    runtime::post_to_ui([this, alive, generation, done = std::move(done)]() mutable {
      if (*alive) complete_file_extracted(generation, std::move(done));
    });
  });
}

void ReceivedTransferState::complete_file_extracted(std::uint64_t generation,
                                                    std::expected<ExtractedFile, std::string> extracted) {
  if (generation != generation_ || !opened_) return;
  // The file is no longer being opened.
  transfer_.set_receive_listing(false);
  if (!extracted) {
    // The view was emptied for the file: the package comes back, with why
    // the file could not be opened under it.
    show_opened_package(opened_->own);
    transfer_.set_transfer_message(q(extracted.error()));
    return;
  }
  open_received_file(generation, std::move(*extracted));
}

void ReceivedTransferState::open_received_file(std::uint64_t generation, ExtractedFile file) {
  take_reopened(std::move(file.listing), std::move(file.own));
  if (!opened_) return;
  show_opened_package(opened_->own);
  // The gate was worked out anew just now: a package opened a second time may be judged more
  // strictly, and the prepared preview is then not shown.
  if (!opened_->gate.previewable) return;
  const auto& files = opened_->listing->files;
  const auto language = static_cast<std::uint8_t>(static_cast<int>(lang()));
  // Every file of the package is listed; the one opened carries its
  // preview, the others get theirs when they are chosen.
  std::vector<ui::ReceivedFileEntry> rows;
  std::vector<FileMark> marks;
  for (std::size_t i = 0; i < files.size(); ++i) {
    rows.push_back(i == file.row ? file.prepared.entry : listed_file_row(files[i], language));
    marks.push_back(FileMark{i == file.row, !files[i].data.empty()});
  }
  // prepared_ runs parallel to the rows. With three files and the second one opened it becomes
  // false, true, false, and prepare_chosen_row fills the others on demand.
  prepared_.assign(files.size(), false);
  if (file.row < prepared_.size()) prepared_[file.row] = true;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> documents;
  if (file.prepared.document) documents.emplace_back(static_cast<int>(file.row), std::move(file.prepared.pdf));
  transfer_files_show(generation, std::move(rows), std::move(documents), selected_file_row(marks));
}

void ReceivedTransferState::prepare_chosen_row() {
  const int row = transfer_.get_preview_index();
  // The index may change before a package is open, before its files are listed, or to a row
  // already prepared; in those cases there is nothing to do. The row is checked against both
  // prepared_ and the listing because it indexes both.
  if (!opened_ || !transfer_.get_receive_files_listed() || row < 0 || static_cast<std::size_t>(row) >= prepared_.size() ||
      static_cast<std::size_t>(row) >= opened_->listing->files.size() || prepared_[static_cast<std::size_t>(row)])
    return;
  // Marked before the work starts, so choosing the same row again while it runs does not prepare
  // it twice.
  prepared_[static_cast<std::size_t>(row)] = true;
  // The file was decrypted with the package when the view opened it: its
  // preview is prepared from that copy.
  auto work = shim::spawn_blocking([listing = opened_->listing, images = images_, generation = generation_, row,
                                    language = static_cast<std::uint8_t>(static_cast<int>(lang()))] {
    return prepare_file_row(listing->files[static_cast<std::size_t>(row)], static_cast<std::size_t>(row), generation,
                            *images, language);
  });
  shim::spawn_detached([this, alive = alive_, generation = generation_, row,
                        work = std::move(work)]() mutable -> boost::asio::awaitable<void> {
    auto prepared = co_await work.join();
    runtime::post_to_ui([this, alive, generation, row, prepared = std::move(prepared)]() mutable {
      // After a reset or another opened file the same row number can mean another file, so an
      // answer from an older generation is dropped.
      if (!*alive || generation != generation_) return;
      auto* m = dynamic_cast<ui::RowModel<ui::ReceivedFileEntry>*>(transfer_.get_receive_files());
      if (m == nullptr || row >= m->count()) return;
      if (!prepared) {
        transfer_.set_transfer_message(q(prepared.error().text()));
        return;
      }
      // The row goes in first: the page count and the pages arriving later are written into a copy
      // of the row read from the model, and would be lost if this entry were set after them.
      m->set_row(row, std::move(prepared->entry));
      if (prepared->document) start_document_preview(generation, row, std::move(prepared->pdf));
    });
  });
}

// Prepares all files in one job of the blocking pool, unlike open_received_file, which shows one
// prepared file and leaves the rest for later. The job holds its own pointer to the listing, so
// the listing lives on even if opened_ changes before the job ends.
void ReceivedTransferState::build_previews() {
  if (!opened_) return;
  const auto l = lang();
  auto work = shim::spawn_blocking([listing = opened_->listing, images = images_, generation = generation_,
                                    language = static_cast<std::uint8_t>(static_cast<int>(l))] {
    std::vector<ui::ReceivedFileEntry> rows;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> documents;
    std::vector<FileMark> marks;
    for (std::size_t i = 0; i < listing->files.size(); ++i) {
      PreparedFileRow r = prepare_file_row(listing->files[i], i, generation, *images, language);
      // The first value is false for all files, as none was opened by the user; only the second,
      // whether the file has bytes, can steer the selection.
      marks.push_back(FileMark{false, !listing->files[i].data.empty()});
      if (r.document) documents.emplace_back(static_cast<int>(i), std::move(r.pdf));
      rows.push_back(std::move(r.entry));
    }
    const int selected = selected_file_row(marks);
    return std::tuple{std::move(rows), std::move(documents), selected};
  });
  shim::spawn_detached([this, alive = alive_, generation = generation_,
                        work = std::move(work)]() mutable -> boost::asio::awaitable<void> {
    auto built = co_await work.join();
    runtime::post_to_ui([this, alive, generation, built = std::move(built)]() mutable {
      if (!*alive || generation != generation_ || !opened_) return;
      if (!built) {
        transfer_.set_receive_listing(false);
        transfer_.set_transfer_message(q(built.error().text()));
        return;
      }
      auto& [rows, documents, selected] = *built;
      // All rows are prepared, PDF pages aside, so the call of prepare_chosen_row at the end of
      // transfer_files_show finds nothing to do.
      prepared_.assign(rows.size(), true);
      transfer_files_show(generation, std::move(rows), std::move(documents), selected);
    });
  });
}

void ReceivedTransferState::transfer_files_show(std::uint64_t generation, std::vector<ui::ReceivedFileEntry> rows,
                                      std::vector<std::pair<int, std::vector<std::uint8_t>>> documents, int selected) {
  if (generation != generation_) return;
  if (auto* m = dynamic_cast<ui::RowModel<ui::ReceivedFileEntry>*>(transfer_.get_receive_files()))
    m->set_rows(std::move(rows));
  // Set while receive_files_listed is still false, so that the change signal finds nothing to
  // prepare; the explicit call at the end does it once rows and flags are settled.
  transfer_.set_preview_index(selected);
  transfer_.set_receive_listing(false);
  transfer_.set_receive_files_listed(true);
  for (auto& [row, pdf] : documents) start_document_preview(generation, row, std::move(pdf));
  // A chosen file whose preview is not prepared yet (one the user opened
  // that was empty leaves the first one chosen) gets it now.
  prepare_chosen_row();
}

void ReceivedTransferState::start_document_preview(std::uint64_t generation, int row, std::vector<std::uint8_t> pdf) {
  // This helper and the next only post: they are called on the drawing thread, while the row model
  // is touched on the user-interface thread, after alive and the generation have been tested.
  auto post_open = [this, alive = alive_, generation, row](int pages, std::string error) {
    runtime::post_to_ui([this, alive, generation, row, pages, error = std::move(error)]() mutable {
      if (*alive) document_opened(generation, row, pages, std::move(error));
    });
  };
  auto post_page = [this, alive = alive_, generation, row](int page, QImage image, bool cut) {
    runtime::post_to_ui([this, alive, generation, row, page, cut, image = std::move(image)]() mutable {
      if (*alive) transfer_pdf_page_arrived(generation, row, page, std::move(image), cut);
    });
  };
  // Each page is drawn under the PDF viewer's budget: one that takes too
  // long shows cut, and a view left gives its page up.
  pdfview::RenderBudget budget;
  // Captures the shared counter and not these handlers, because the thread is detached and may
  // outlast them.
  budget.give_up = [shown = rendered_generation_, generation] { return shown->load() != generation; };
  try {
    // A plain thread of its own: the pages go to the view as they come.
    std::thread([pdf = std::move(pdf), post_open, post_page, budget = std::move(budget),
                 lang = static_cast<int>(lang())]() mutable {
      auto doc = pdfview::open_pdf_document(std::move(pdf), std::nullopt);
      if (!doc) {
        post_open(0, pdfview::pdf_error_display(doc.error(), lang));
        return;
      }
      const int pages = static_cast<int>(doc->page_sizes.size());
      // The page count is sent before the first page, so the view knows it while pages are still
      // being drawn. It is the document's full count, even where previewed_page_count lets fewer
      // pages be drawn.
      post_open(pages, {});
      for (int p = 0; p < previewed_page_count(pages); ++p) {
        if (budget.give_up()) return;
        auto page = pdfview::render_pdf_page_bounded(*doc, static_cast<std::uint64_t>(p), kPreviewPageWidth, 1.0F, budget);
        // Tested again after drawing, since the view may have moved on meanwhile and the drawing
        // may have been given up because of it; such a page is not sent.
        if (budget.give_up()) return;
        if (!page) {
          // A page that fails ends the preview with its error; the pages sent before it stay, and
          // the count is repeated so that it is not set back to 0.
          post_open(pages, pdfview::pdf_error_display(page.error(), lang));
          return;
        }
        post_page(p, std::move(page->image), page->cut);
      }
    }).detach();
  } catch (const std::system_error& e) {
    log::get("transfer")->warn("aperçu du document impossible : {}", e.what());
    // std::thread throws when no thread can be started. This runs on the user-interface thread
    // already, so the row gets the error directly.
    document_opened(generation, row, 0, e.what());
  }
}

void ReceivedTransferState::document_opened(std::uint64_t generation, int row, int pages, std::string error) {
  if (generation != generation_) return;
  auto* m = dynamic_cast<ui::RowModel<ui::ReceivedFileEntry>*>(transfer_.get_receive_files());
  if (m == nullptr || row < 0 || row >= m->count()) return;
  // The model is changed through set_row, so the row is copied, altered and put back whole; what
  // earlier arrivals wrote, such as pages, is kept that way.
  ui::ReceivedFileEntry r = m->rows()[static_cast<std::size_t>(row)];
  r.page_count = pages;
  // An empty text means the document opened, and it does not erase an error the row already
  // carries.
  if (!error.empty()) r.error = q(error);
  m->set_row(row, std::move(r));
}

void ReceivedTransferState::transfer_pdf_page_arrived(std::uint64_t generation, int row, int page, QImage image, bool cut) {
  if (generation != generation_) return;
  auto* m = dynamic_cast<ui::RowModel<ui::ReceivedFileEntry>*>(transfer_.get_receive_files());
  if (m == nullptr || row < 0 || row >= m->count() || image.isNull()) return;
  ui::ReceivedFileEntry r = m->rows()[static_cast<std::size_t>(row)];
  // Read before the image is moved into the store, where the page gets a name such as g7-f2-p0 for
  // the first page of the third file.
  const int width = image.width();
  const int height = image.height();
  const QString source = images_->put(QStringLiteral("g%1-f%2-p%3").arg(generation).arg(row).arg(page), std::move(image));
  QVariantList pages = r.pages.toList();
  pages.push_back(QVariantMap{{QStringLiteral("source"), source},
                              {QStringLiteral("width"), width},
                              {QStringLiteral("height"), height},
                              {QStringLiteral("cut"), cut}});
  r.pages = pages;
  m->set_row(row, std::move(r));
}

void ReceivedTransferState::transfer_files_save() {
  if (!opened_ || transfer_.get_receive_saving()) return;
  const auto l = lang();
  const ContentGate gate = opened_->gate;
  if (!gate.savable) {
    transfer_.set_transfer_message(q(texts::text(TextKey::ReceivedTexts_altered_blocked_text, l)));
    return;
  }
  // The first press shows the question and returns; the second finds save_confirmed_once_ set and
  // goes on. The flag falls with transfer_view_reset, so a newly opened package asks again,
  // whereas viewing one of its files keeps the answer.
  if (gate.confirm_before_saving && !save_confirmed_once_) {
    save_confirmed_once_ = true;
    transfer_.set_transfer_message(q(texts::text(TextKey::ReceivedTexts_save_confirm_text, l)));
    return;
  }
  const auto& files = opened_->listing->files;
  if (files.empty() || !opened_->package || !env_.choose_folder) return;
  // Raised before the folder dialog opens, so that another press while it is open returns at the
  // top.
  transfer_.set_receive_saving(true);
  transfer_.set_transfer_message(QString());
  env_.choose_folder([this, alive = alive_, generation = generation_](std::optional<FolderChoice> c) {
    if (!*alive) return;
    // A cancelled dialog writes nothing: the save ends without a result.
    if (!c) {
      complete_transfer_saved(generation, std::nullopt);
      return;
    }
    // The view has moved on while the dialog was open. receive_saving needs no care here: what
    // raises the generation also clears the view, which lowers that flag.
    if (generation != generation_) return;
    transfer_save_task(generation, std::move(*c));
  });
}

void ReceivedTransferState::transfer_save_task(std::uint64_t generation, FolderChoice choice) {
  // The view may have closed while the dialog was open.
  if (!opened_ || !opened_->package) {
    transfer_.set_receive_saving(false);
    return;
  }
  auto destination = choice.folder / proposed_package_name(*opened_->listing);
  shim::spawn_detached([this, alive = alive_, generation, handle = env_.handle, package = opened_->package,
                        destination = std::move(destination), account = opened_->account,
                        l = lang()]() mutable -> boost::asio::awaitable<void> {
    auto saving = receive_into(handle, std::move(package), std::move(destination), std::move(account), l);
    auto done = co_await std::move(saving);
    runtime::post_to_ui([this, alive, generation, done = std::move(done)]() mutable {
      if (*alive) complete_transfer_saved(generation, std::move(done));
    });
  });
}

void ReceivedTransferState::complete_transfer_saved(std::uint64_t generation,
                                                    std::optional<std::expected<SavedPackage, std::string>> saved) {
  if (generation != generation_) return;
  transfer_.set_receive_saving(false);
  // No value means the dialog was cancelled, which ends silently; a value that holds an error is a
  // failed save, whose text is shown.
  if (!saved) return;
  if (!*saved) {
    transfer_.set_transfer_message(q(saved->error()));
    return;
  }
  // The view is shown again from what the save opened and wrote.
  if (opened_) {
    // Goes through take_reopened and not a plain assignment, which keeps a directory confirmation
    // given earlier if this opening has only "tofu" for the same key.
    take_reopened(std::make_shared<kp::PackageListing>(std::move((*saved)->listing)), std::move((*saved)->own));
    show_opened_package(opened_->own);
  }
  transfer_.set_transfer_status_text(q((*saved)->status_text));
}

}  // namespace kelv::app::transfer
