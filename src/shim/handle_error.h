// Errors of the application handle's own operations (emit, data directory,
// awaited tasks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelv::shim {

// The detail of TaskInterrupted for a task stopped by abort(), and for one
// that panicked with a payload that is not text.
inline constexpr std::string_view kTaskCancelledText = "tâche annulée";
inline constexpr std::string_view kPanicWithoutText = "panique";

struct HandleError {
  enum class Kind : std::uint8_t { Message, TaskInterrupted, DirectoryNotFound, Json };
  Kind kind = Kind::Message;
  std::string detail;

  static HandleError message(std::string t) { return {Kind::Message, std::move(t)}; }
  static HandleError task_interrupted(std::string t) { return {Kind::TaskInterrupted, std::move(t)}; }
  static HandleError directory_not_found(std::string name) {
    return {Kind::DirectoryNotFound, std::move(name)};
  }
  static HandleError json(std::string t) { return {Kind::Json, std::move(t)}; }

  std::string text() const {
    switch (kind) {
      case Kind::TaskInterrupted: return "tâche interrompue : " + detail;
      case Kind::DirectoryNotFound: return "dossier introuvable : " + detail;
      case Kind::Message:
      case Kind::Json: break;
    }
    return detail;
  }
  bool operator==(const HandleError&) const = default;
};

}  // namespace kelv::shim
