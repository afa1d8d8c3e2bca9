#include "app/startup/data_dir_claim.h"

#include <thread>

#include "app/texts/catalogue.h"

namespace kelv::app::startup {

DataDirClaim claim_data_dir(const std::filesystem::path& dir, const std::vector<Launch>& launches,
                            const std::function<bool(const std::vector<Launch>&)>& hand_over,
                            std::chrono::milliseconds patience, std::uint8_t lang) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (true) {
    auto lock = shim::lock_data_dir(dir);
    if (lock) return {ClaimOutcome::Ours, std::move(*lock), {}};
    // A folder that cannot hold the lock file cannot hold the store either:
    // opening the store names the fault on the start-up view.
    if (!lock.error().held) return {ClaimOutcome::Ours, std::nullopt, lock.error().text};
    if (hand_over(launches)) return {ClaimOutcome::HandedOver, std::nullopt, {}};
    if (std::chrono::steady_clock::now() >= until) return {ClaimOutcome::InUse, std::nullopt, text_store_in_use(lang, dir)};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string text_store_in_use(std::uint8_t lang, const std::filesystem::path& dir) {
  namespace t = kelv::app::texts;
  return t::format(t::TextKey::StartupTexts_store_in_use, t::language_of(lang), dir.string());
}

}  // namespace kelv::app::startup
