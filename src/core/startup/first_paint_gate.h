// The moment the window shows its first page of the list. Work that can wait
// (the mail watchers, the indexer, the categories, the address book's
// upkeep) waits for it, so that it never competes with that page for the
// disk, the database lock and the cores.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kelv::core::startup {

// How long the waiting work waits at most: a window that never paints rows
// (no account yet, an empty folder, an unreachable server) holds nothing.
inline constexpr std::chrono::milliseconds kFirstPaintWaitLimit{5000};

class FirstPaintGate {
 public:
  // Opens the gate for good; later calls change nothing.
  void open();
  bool is_open() const;
  // The program is ending: the gate opens and the work that waited is
  // dropped instead of started while the process takes itself down.
  void stop();
  bool stopped() const;
  // Blocks until the gate is open or `limit` has passed; true when opened.
  bool wait_open(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool open_ = false;
  bool stopped_ = false;
};

// The program's own gate, opened by the list.
FirstPaintGate& first_paint_gate();

}  // namespace kelv::core::startup
