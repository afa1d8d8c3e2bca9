/*
 * Keeps one process-wide interface language, French until set; the relaxed atomics order no other
 * memory.
 */
#include <atomic>

#include "core/mail/mime/records.h"

namespace kelv::core::mail::mime {
namespace {
std::atomic<Lang> g_lang{Lang::Fr};
}
Lang interface_language() { return g_lang.load(std::memory_order_relaxed); }
void set_interface_language(Lang l) { g_lang.store(l, std::memory_order_relaxed); }
}  // namespace kelv::core::mail::mime
