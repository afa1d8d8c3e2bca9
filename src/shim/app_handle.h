// The application handle: the one object through which every part of the
// program reaches the process-wide services (identifier, data directory,
// event sink, background runtime, type-to-object registry). Copies share
// one record; the record lives until the last copy goes.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shim/data_dir.h"
#include "shim/event_sink.h"
#include "shim/fatal.h"
#include "shim/handle_error.h"
#include "shim/runtime.h"
#include "shim/state_registry.h"
#include "shim/type_name.h"

namespace kelv::shim {

inline constexpr std::string_view kAppIdentifier = "app.kelv.mails";

class AppHandle {
 public:
  // The handle start-up builds: identifier "app.kelv.mails", the sink, an
  // optional data-directory override, an empty registry.
  static AppHandle create(std::shared_ptr<EventSink> sink,
                          std::optional<std::filesystem::path> data_dir_override = std::nullopt);

  AppHandle() = default;
  bool valid() const { return inner_ != nullptr; }

  const std::string& identifier() const { return inner_->identifier; }
  const PathSettings& paths() const { return inner_->paths; }

  // Registers obj for T; a second registration of T is ignored and the
  // offered object released.
  template <class T>
  bool manage(std::shared_ptr<T> obj) const {
    return inner_->registry.template manage<T>(std::move(obj));
  }

  template <class T>
  T* state_lookup() const {
    return inner_->registry.template lookup<T>();
  }

  // The registered T; a missing T stops the process.
  template <class T>
  T& state() const {
    if (T* p = state_lookup<T>()) return *p;
    fatal(std::string("state() appelé avant manage() pour ") + std::string(type_name_v<T>));
  }

  // Sends a named event. The payload is anything nlohmann can convert to an
  // ordered JSON value; a conversion that throws gives HandleError::Json and
  // nothing is sent. The payload is taken and released once converted, before
  // the sink runs, whether or not the conversion worked.
  template <class P>
  std::expected<void, HandleError> emit(std::string_view name, P payload) const {
    EventPayload value;
    try {
      P owned = std::move(payload);
      value = EventPayload(std::move(owned));
    } catch (const std::exception& e) {
      return std::unexpected(HandleError::json(e.what()));
    }
    inner_->event_sink->dispatch(name, std::move(value));
    return {};
  }

  std::expected<std::filesystem::path, HandleError> app_data_dir() const {
    return shim::app_data_dir(inner_->paths);
  }

 private:
  struct Inner {
    std::string identifier;
    PathSettings paths;
    std::shared_ptr<EventSink> event_sink;
    StateRegistry registry;
  };
  std::shared_ptr<Inner> inner_;
};

// The process-wide cell holding the handle start-up built. A task that asks
// for it before it is set stops the process with "AppHandle".
void set_app_handle(AppHandle handle);
AppHandle app_handle();
bool app_handle_is_set();

}  // namespace kelv::shim
