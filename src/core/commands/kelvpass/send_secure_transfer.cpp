#include "core/commands/kelvpass/send_secure_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/api/directory/directory_errors.h"
#include "core/api/directory/published_keys.h"
#include "core/api/directory_config.h"
#include "core/commands/shared/blocking_job.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/kelvpass/identity_store.h"
#include "core/kelvpass/texts.h"
#include "core/kelvpass/writer.h"
#include "base/text/neighbour_helpers.h"

namespace kelv::core::commands::kelvpass {

namespace kp = core::kelvpass;
namespace dir = api::directory;

namespace {

CoreError plain(std::string text) { return CoreError::message(std::move(text)); }
CoreError plain(base::texts::CodedText text) { return CoreError::message(std::move(text)); }

// A private folder of our own: a name nobody can take first, mode 0700.
Result<std::filesystem::path> make_work_folder() {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(plain(ec.message()));
  std::string t = (base / "kelv-XXXXXX").string();
  if (!::mkdtemp(t.data())) return fail(plain(std::strerror(errno)));
  return std::filesystem::path(t);
}

// Created new (never through a link left at its place), owner-only.
Result<void> write_new_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(plain(std::strerror(errno)));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return fail(plain(why));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(plain(std::strerror(errno)));
  return {};
}

}  // namespace

boost::asio::awaitable<Result<std::vector<records::PublicBundle>>> fetch_recipient_bundles(
    const state::AppState& app, std::vector<std::string> recipients) {
  std::vector<records::PublicBundle> bundles;
  for (const auto& recipient : recipients) {
    auto db = state::database_handle(app);
    if (!db) co_return fail(std::move(db.error()));
    auto config = api::load_directory_config(**db);
    if (!config) co_return fail(std::move(config.error()));
    const std::string address = dir::normalised_address(recipient);
    auto found = co_await dir::lookup_published_keys(std::move(*config), address);
    if (!found) {
      // Among several recipients, the one the directory does not know is
      // named; its other refusals (a session to renew, a connection lost)
      // concern every recipient alike.
      std::string why = found.error().detail();
      if (found.error().is(base::texts::CoreText::ApiDirectory_recipient_not_found_in_the_directory)) why += ": " + address;
      co_return fail(plain(std::move(why)));
    }
    // A recipient without any published key would silently not be able to
    // open the package: that is a failure, not a smaller recipient list.
    if (found->bundles.empty())
      co_return fail(plain(base::texts::coded(base::texts::CoreText::CommandsKelvpass_no_published_key_for, address)));
    for (auto& bundle : found->bundles) {
      if (auto ok = kp::check_public_bundle(bundle); !ok) {
        co_return fail(plain(base::texts::coded(base::texts::CoreText::CommandsKelvpass_invalid_directory_bundle, bundle.email,
                                          kp::crypto_words(ok.error()))));
      }
      bundles.push_back(std::move(bundle));
    }
  }
  co_return bundles;
}

boost::asio::awaitable<Result<std::string>> send_secure_transfer(const state::AppState& app,
                                                                 std::vector<std::string> recipients,
                                                                 std::vector<std::string> files,
                                                                 std::string sender_fingerprint,
                                                                 std::string package_name) {
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto fetching = fetch_recipient_bundles(app, recipients);
  auto fetched = co_await std::move(fetching);
  if (!fetched) co_return fail(std::move(fetched.error()));
  std::vector<records::PublicBundle> bundles = std::move(*fetched);

  auto folder = make_work_folder();
  if (!folder) co_return fail(std::move(folder.error()));
  // A package that cannot be made leaves no folder of ours behind.
  auto give_up = [&](CoreError error) -> Result<std::string> {
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
    return fail(std::move(error));
  };
  if (files.empty())
    co_return give_up(plain(base::texts::CoreText::CommandsKelvpass_no_files_to_transfer));
  if (recipients.empty()) co_return give_up(plain(base::texts::CoreText::CommandsKelvpass_no_recipients));
  auto db = state::database_handle(app);
  if (!db) co_return give_up(std::move(db.error()));
  // A missing identity comes as a plain message, told as the other refusals.
  auto sender = kp::find_identity_by_fingerprint(**db, sender_fingerprint);
  if (!sender) co_return give_up(std::move(sender.error()));

  const auto out = *folder / base::text::safe_file_name(package_name);
  auto job = [files = std::move(files), bundles = std::move(bundles), sender = std::move(*sender),
              out]() -> Result<std::string> {
    std::vector<std::filesystem::path> paths(files.begin(), files.end());
    auto written = kp::write_package(paths, bundles, sender);
    if (!written) return fail(std::move(written.error()));
    if (auto saved = write_new_file(out, written->package); !saved) return fail(std::move(saved.error()));
    return out.string();
  };
  // Named: g++ 12 destroys temporaries of a co_await expression twice.
  auto task = on_blocking_pool<std::string>(std::move(job));
  auto path = co_await std::move(task);
  // A failed writing leaves no empty folder of ours behind.
  if (!path) {
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
  }
  co_return path;
}

}  // namespace kelv::core::commands::kelvpass
