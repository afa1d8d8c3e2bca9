/*
 * Turns a filter text into per-target levels and hands out loggers that all write through one
 * stderr sink. The first call to init() or get() creates the sink and reads the environment; later
 * get() calls return the cached logger. Calling init() again rereads the filter and applies it to
 * the cached loggers, while the sink stays. One mutex guards this state, and the helpers ending in
 * _locked expect it to be held.
 */
#include "shim/log.h"

#include <cstdlib>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "shim/thread_name.h"

namespace kelv::log {

namespace {

std::mutex g_mutex;
Filter g_filter;
spdlog::sink_ptr g_sink;
std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> g_loggers;

// %N: the full name of the logging thread (the OS keeps only 15 bytes).
class ThreadNameFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
    const auto& name = kelv::shim::current_thread_name();
    if (name.empty()) return;
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<ThreadNameFlag>();
  }
};

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t");
  // A blank item must leave here: substr() throws when its start is npos.
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Matching is exact, so "INFO" is unknown; `out` is written only on success.
bool level_from(std::string_view name, spdlog::level::level_enum& out) {
  static const std::pair<std::string_view, spdlog::level::level_enum> kLevels[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},   {"off", spdlog::level::off},
  };
  for (auto& [n, l] : kLevels) {
    if (n == name) {
      out = l;
      return true;
    }
  }
  return false;
}

std::shared_ptr<spdlog::logger> make_logger_locked(std::string_view target) {
  auto logger = std::make_shared<spdlog::logger>(std::string(target), g_sink);
  logger->set_level(g_filter.level_for(target));
  auto fmt = std::make_unique<spdlog::pattern_formatter>();
  fmt->add_flag<ThreadNameFlag>('N').set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ [%n] (%N) %v");
  // This sets the formatter of the shared sink too, so each new logger replaces it with an
  // identical one.
  logger->set_formatter(std::move(fmt));
  return logger;
}

void init_locked() {
  if (!g_sink) {
    // Made once, so a later change of NO_COLOR has no effect.
    g_sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(
        colour_wanted(std::getenv("NO_COLOR")) ? spdlog::color_mode::automatic : spdlog::color_mode::never);
  }
  const char* filter_text = std::getenv("KELV_LOG");
  g_filter = parse_filter(filter_text ? filter_text : "info");
  for (auto& [name, logger] : g_loggers) logger->set_level(g_filter.level_for(name));
  // This logger is not put in g_loggers, so get("kelvaran") makes a separate one of the same name.
  auto def = make_logger_locked("kelvaran");
  spdlog::set_default_logger(def);
}

}  // namespace

spdlog::level::level_enum Filter::level_for(std::string_view target) const {
  // Only the whole name matches: "storage=debug" leaves "storage::x" at the default level.
  auto it = targets.find(target);
  return it == targets.end() ? default_level : it->second;
}

bool colour_wanted(const char* no_color) { return no_color == nullptr || *no_color == '\0'; }

Filter parse_filter(std::string_view filter_text) {
  Filter f;
  std::size_t start = 0;
  // For "info,storage=debug" (18 characters), start goes 0, 5, 19, and 19 ends the loop.
  while (start <= filter_text.size()) {
    auto end = filter_text.find(',', start);
    if (end == std::string_view::npos) end = filter_text.size();
    auto item = trim(filter_text.substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    spdlog::level::level_enum level;
    if (auto eq = item.find('='); eq != std::string::npos) {
      auto target = trim(std::string_view(item).substr(0, eq));
      if (!target.empty() && level_from(trim(std::string_view(item).substr(eq + 1)), level)) {
        // A target named twice keeps its last valid level.
        f.targets[target] = level;
      }
    } else if (level_from(item, level)) {
      f.default_level = level;
    }
  }
  return f;
}

void init() {
  std::lock_guard lock(g_mutex);
  init_locked();
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::lock_guard lock(g_mutex);
  if (!g_sink) init_locked();
  auto it = g_loggers.find(target);
  if (it != g_loggers.end()) return it->second;
  auto logger = make_logger_locked(target);
  g_loggers.emplace(std::string(target), logger);
  return logger;
}

}  // namespace kelv::log
