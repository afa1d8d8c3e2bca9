// Sets TZ for one test; glibc reads it again only on tzset().
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "support/env_guard.h"

namespace kelv::test::invitations {

class Zone {
 public:
  explicit Zone(const char* tz) {
    env_.emplace();
    env_->set("TZ", std::string(tz));
    tzset();
  }
  ~Zone() {
    env_.reset();
    tzset();
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  std::optional<EnvGuard> env_;
};

}  // namespace kelv::test::invitations
