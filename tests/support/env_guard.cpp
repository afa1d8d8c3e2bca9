/*
 * Changes environment variables for the whole process and puts the earlier values back in the
 * destructor.
 */
#include "support/env_guard.h"

#include <cstdlib>

namespace kelv::test {

void EnvGuard::set(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change of a name saves its value, so after two changes the destructor still
  // restores the one from before the guard.
  if (!saved_.contains(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

EnvGuard::~EnvGuard() {
  for (auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

}  // namespace kelv::test
