/*
 * Two entry points share one coroutine and differ in the callable they give it: one opens the
 * package, the other also writes its files to a folder. The shared part loads the identities,
 * decodes and opens on the blocking pool, then asks the directory about the sender. An opening
 * that fails ends the call, but once the package is open, nothing in the directory step turns the
 * result into an error.
 */
#include "core/commands/kelvpass/open_received.h"

#include "core/api/directory/sender_check.h"
#include "core/commands/kelvpass/list_received.h"
#include "core/commands/kelvpass/package_text.h"
#include "core/commands/shared/blocking_job.h"
#include "core/kelvpass/files.h"
#include "core/kelvpass/reader.h"

namespace kelv::core::commands::kelvpass {

namespace kp = core::kelvpass;

namespace {

// Opens on the blocking pool with every local identity (through `open`),
// then raises the sender's trust when the directory confirms its keys.
template <class Open>
boost::asio::awaitable<Result<kp::PackageInfo>> open_then_check(const state::AppState& app, std::string account_id,
                                                                std::string package_b64, Open open) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto ids = load_local_identities(**db);
  if (!ids) co_return fail(std::move(ids.error()));
  // The job owns its text, identities and callable, all moved in, so it needs nothing from this
  // coroutine's frame while it runs on the pool.
  auto job = [text = std::move(package_b64), ids = std::move(*ids), open = std::move(open)]() -> Result<kp::PackageInfo> {
    auto bytes = decode_package_text(text);
    if (!bytes) return fail(std::move(bytes.error()));
    auto opened = open(*bytes, ids);
    if (!opened) return fail(as_plain_message(std::move(opened.error())));
    return std::move(*opened);
  };
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto task = on_blocking_pool<kp::PackageInfo>(std::move(job));
  auto package = co_await std::move(task);
  if (!package) co_return package;
  // The handle is asked for anew after the wait. Without one the check is skipped and the opened
  // package goes back with the trust it already has.
  auto again = state::database_handle(app);
  if (!again) co_return package;
  co_await api::directory::check_sender_with_directory(**again, std::move(account_id), *package);
  co_return package;
}

}  // namespace

boost::asio::awaitable<Result<kp::PackageInfo>> open_received_package(const state::AppState& app,
                                                                      std::string account_id,
                                                                      std::string package_b64,
                                                                      std::optional<bool> defer_gnupg) {
  // A caller that gives no choice gets false, so a legacy package goes through the ordinary
  // opening.
  const bool defer = defer_gnupg.value_or(false);
  auto open = [defer](std::span<const std::uint8_t> bytes, const kp::LocalIdentities& ids) {
    return defer ? kp::open_package_unless_legacy(bytes, ids) : kp::open_package(bytes, ids);
  };
  auto package = co_await open_then_check(app, std::move(account_id), std::move(package_b64), std::move(open));
  co_return package;
}

boost::asio::awaitable<Result<kp::PackageInfo>> save_received_package(const state::AppState& app,
                                                                      std::string account_id,
                                                                      std::string package_b64,
                                                                      std::filesystem::path folder) {
  // The path moves into the callable and with it into the job. The files are written before the
  // sender is checked, so they are in the folder whatever the directory answers.
  auto open = [folder = std::move(folder)](std::span<const std::uint8_t> bytes, const kp::LocalIdentities& ids) {
    return kp::extract_package_to_folder(bytes, folder, ids);
  };
  auto package = co_await open_then_check(app, std::move(account_id), std::move(package_b64), std::move(open));
  co_return package;
}

}  // namespace kelv::core::commands::kelvpass
