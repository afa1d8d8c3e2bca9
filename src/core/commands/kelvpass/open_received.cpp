// g++ 12 reports asio's coroutine frame allocator as mismatched once frames
// are inlined; a known false positive of that compiler with coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "core/commands/kelvpass/open_received.h"

#include "core/api/directory/sender_check.h"
#include "core/commands/kelvpass/list_received.h"
#include "core/commands/kelvpass/package_text.h"
#include "core/commands/shared/blocking_job.h"
#include "core/kelvpass/reader.h"
#include "core/state/ui_lang.h"

namespace kelv::core::commands::kelvpass {

namespace kp = core::kelvpass;

boost::asio::awaitable<Result<kp::PackageInfo>> open_received_package(const state::AppState& app,
                                                                      std::string account_id,
                                                                      std::string package_b64,
                                                                      std::optional<bool> defer_gnupg) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto ids = load_local_identities(**db);
  if (!ids) co_return fail(std::move(ids.error()));
  const std::uint8_t lang = state::ui_lang();
  const bool defer = defer_gnupg.value_or(false);
  auto job = [text = std::move(package_b64), ids = std::move(*ids), lang, defer]() -> Result<kp::PackageInfo> {
    auto bytes = decode_package_text(text, lang);
    if (!bytes) return fail(std::move(bytes.error()));
    auto opened = defer ? kp::open_package_unless_legacy(*bytes, ids, {}, lang) : kp::open_package(*bytes, ids, {}, lang);
    if (!opened) return fail(CoreError::message(opened.error().detail));
    return std::move(*opened);
  };
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto task = on_blocking_pool<kp::PackageInfo>(std::move(job));
  auto package = co_await std::move(task);
  if (!package) co_return package;
  auto again = state::database_handle(app);
  if (!again) co_return package;
  co_await api::directory::check_sender_with_directory(**again, std::move(account_id), *package);
  co_return package;
}

}  // namespace kelv::core::commands::kelvpass
