// Identifiers the writers take from a counter instead of chance, so that
// their output can be compared with golden files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/mail/compose/outgoing_parts.h"

namespace kelv::test {

inline core::mail::compose::IdSource counting_ids() {
  auto n = std::make_shared<unsigned>(0);
  auto hex = [n] {
    char buf[33];
    std::snprintf(buf, sizeof buf, "%032x", ++*n);
    return std::string(buf);
  };
  return {hex, [hex] {
            auto h = hex();
            return h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-8" + h.substr(17, 3) + "-" +
                   h.substr(20);
          }};
}

}  // namespace kelv::test
