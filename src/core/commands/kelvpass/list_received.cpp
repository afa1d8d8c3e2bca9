/*
 * Reads the stored transfer identities first, then hands them and the package text to one job on
 * the blocking pool, which decodes the base64 and lists the files. A failure at any step comes
 * back as the error of the Result.
 */
#include "core/commands/kelvpass/list_received.h"

#include "core/commands/kelvpass/package_text.h"
#include "core/commands/shared/blocking_job.h"

namespace kelv::core::commands::kelvpass {

namespace kp = core::kelvpass;

boost::asio::awaitable<Result<kp::PackageListing>> list_received_package(const state::AppState& app,
                                                                         std::string package_b64) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto ids = load_local_identities(**db);
  if (!ids) co_return fail(std::move(ids.error()));
  // Identities are wiped when the job's copy goes (TransferIdentity's own
  // destructor).
  auto job = [text = std::move(package_b64), ids = std::move(*ids)]() -> Result<kp::PackageListing> {
    auto bytes = decode_package_text(text);
    if (!bytes) return fail(std::move(bytes.error()));
    auto listing = kp::list_package_files(*bytes, ids);
    // A bad base64 text keeps the kind its decoder gave it, while a failed listing becomes a plain
    // message, so the two stay distinguishable to the caller.
    if (!listing) return fail(as_plain_message(std::move(listing.error())));
    return std::move(*listing);
  };
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto task = on_blocking_pool<kp::PackageListing>(std::move(job));
  auto listing = co_await std::move(task);
  co_return listing;
}

}  // namespace kelv::core::commands::kelvpass
