/*
 * Builds the record that copies of a handle share, and keeps one handle for the process. Only the
 * first set_app_handle fills that cell; app_handle checks the flag before it copies the handle
 * out.
 */
#include "shim/app_handle.h"

#include <atomic>
#include <mutex>

namespace kelv::shim {

AppHandle AppHandle::create(std::shared_ptr<EventSink> sink,
                            std::optional<std::filesystem::path> data_dir_override) {
  if (!sink) fatal("AppHandle sans destinataire d'événements");
  AppHandle h;
  h.inner_ = std::make_shared<Inner>();
  h.inner_->identifier = std::string(kAppIdentifier);
  h.inner_->paths = PathSettings{h.inner_->identifier, std::move(data_dir_override)};
  h.inner_->event_sink = std::move(sink);
  return h;
}

namespace {
std::once_flag g_handle_once;
std::atomic<bool> g_handle_set{false};
AppHandle g_handle;
}  // namespace

void set_app_handle(AppHandle handle) {
  std::call_once(g_handle_once, [&] {
    g_handle = std::move(handle);
    // Stored after the handle, so a reader that sees true also sees the finished handle.
    g_handle_set.store(true, std::memory_order_release);
  });
}

bool app_handle_is_set() { return g_handle_set.load(std::memory_order_acquire); }

AppHandle app_handle() {
  if (!app_handle_is_set()) fatal("AppHandle");
  return g_handle;
}

}  // namespace kelv::shim
