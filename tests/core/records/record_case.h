// Table helpers of the record tests: one read gives either "ok " followed by
// the compact text of the record read, or "err " followed by the error text.
#pragma once

#include <string>
#include <string_view>

#include "core/records/codec.h"

namespace kelv::core::records::testing {

template <class T>
std::string from_text(std::string_view input) {
  auto r = read_json<T>(input);
  return r ? "ok " + write_json(*r) : "err " + r.error().text();
}

// Parses input into a value tree first (as the web bridge receives it).
template <class T>
std::string from_tree(std::string_view input) {
  auto tree = read_json<Json>(input);
  if (!tree) return "bad test input: " + tree.error().text();
  auto r = read_json_value<T>(*tree);
  return r ? "ok " + write_json(*r) : "err " + r.error().text();
}

struct ReadCase {
  const char* what;
  std::string (*run)(std::string_view);
  std::string input;
  std::string expected;
};

}  // namespace kelv::core::records::testing
