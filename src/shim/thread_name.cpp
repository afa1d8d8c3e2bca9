#include "shim/thread_name.h"

#include <pthread.h>

namespace kelv::shim {

namespace {
thread_local std::string t_name;
}

std::string os_thread_name(std::string_view name) {
  constexpr std::size_t kMax = 15;
  if (name.size() <= kMax) return std::string(name);
  std::size_t cut = kMax;
  // Step back over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string name) {
  pthread_setname_np(pthread_self(), os_thread_name(name).c_str());
  t_name = std::move(name);
}

const std::string& current_thread_name() { return t_name; }

}  // namespace kelv::shim
