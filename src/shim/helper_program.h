// Where one of the program's helper programs is (the page renderer, the
// picture drawer: installed under libexec/kelvaran, started by the program
// alone). A process run from the build tree (the tests, the benchmarks, the
// program before it is installed) takes the one built there, `in_tree`; an
// installed one looks at `from_bin`, relative to the folder of its own
// binary. Empty when neither applies. The build gives the three paths to
// the library that starts the helper (kelv_helper_program in
// cmake/KelvTargets.cmake).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kelv::shim {

inline std::string helper_program_path(std::string_view build_tree, std::string_view in_tree,
                                       std::string_view from_bin) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (exe.empty()) return {};
  if (!build_tree.empty() && !in_tree.empty()) {
    const fs::path tree = fs::weakly_canonical(fs::path(build_tree), ec);
    if (!tree.empty()) {
      const auto rel = exe.lexically_relative(tree);
      if (!rel.empty() && *rel.begin() != "..") return std::string(in_tree);
    }
  }
  if (!from_bin.empty()) return (exe.parent_path() / fs::path(from_bin)).lexically_normal().string();
  return {};
}

}  // namespace kelv::shim
