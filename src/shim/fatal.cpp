/*
 * Ends the process on a fatal error, and turns caught exceptions into text or passes them to one
 * process-wide hook. fatal writes to stderr first, so its message does not depend on a logger.
 */
#include "shim/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "shim/handle_error.h"

namespace kelv::shim {

namespace {
std::atomic<PanicHook> g_panic_hook{nullptr};
}  // namespace

void fatal(std::string_view message) {
  // The precision bounds the read, since a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  if (auto logger = spdlog::default_logger_raw()) {
    logger->critical("{}", message);
    logger->flush();
  }
  std::abort();
}

std::string panic_text(const std::exception_ptr& e) {
  if (!e) return std::string(kPanicWithoutText);
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? std::string(s) : std::string(kPanicWithoutText);
  } catch (...) {
    return std::string(kPanicWithoutText);
  }
}

void set_panic_hook(PanicHook hook) { g_panic_hook.store(hook); }

void report_panic(const std::exception_ptr& e) {
  if (!e) return;
  // Loaded once, so the null check and the call use the same pointer.
  if (PanicHook hook = g_panic_hook.load()) hook(e);
}

}  // namespace kelv::shim
