// The files a package carries: listed in memory for the receiving screen,
// or written into a folder the user chose. Names come from the sender:
// nothing is ever written outside the folder, only regular files and
// folders are made, and an existing file is replaced, never written through.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/kelvpass/reader.h"

namespace kelv::core::kelvpass {

struct PackageFile {
  std::string name;
  std::vector<std::uint8_t> data;
  bool operator==(const PackageFile&) const = default;
};

struct PackageListing {
  std::vector<PackageFile> files;
  PackageInfo info;
};

Result<PackageListing> list_package_files(std::span<const std::uint8_t> file, const LocalIdentities& ids,
                                          const OpenOptions& opts = {});
Result<PackageInfo> extract_package_to_folder(std::span<const std::uint8_t> file, const std::filesystem::path& folder,
                                              const LocalIdentities& ids, const OpenOptions& opts = {});

struct ContentType {
  std::string_view type;
  bool previewable = false;
  bool operator==(const ContentType&) const = default;
};
ContentType content_type_for_name(std::string_view name);

}  // namespace kelv::core::kelvpass
