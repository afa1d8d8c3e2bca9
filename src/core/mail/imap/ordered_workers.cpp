#include "core/mail/imap/ordered_workers.h"

namespace kelv::core::mail::imap {

// Eight are enough to keep a download ahead of the wire while signed mail
// waits on gpg; more only add threads, each with its own malloc arena.
std::size_t bulk_worker_count() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

}  // namespace kelv::core::mail::imap
