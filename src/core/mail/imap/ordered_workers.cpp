#include "core/mail/imap/ordered_workers.h"

namespace kelv::core::mail::imap {

std::size_t bulk_worker_count() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace kelv::core::mail::imap
