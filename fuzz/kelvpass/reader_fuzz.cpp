// The package reader on hostile bytes: the whole opening and listing of a
// package (never a legacy one, which would start gpg), and the layers on
// their own: the header and payload decoders, the capped zstd reader and
// the tar and ZIP readers.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/kelvpass/archive_reader.h"
#include "core/kelvpass/files.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/zstd_frame.h"
#include "kelvpass/fuzz_identity.h"
#include "support/mutation_driver.h"

namespace kp = kelv::core::kelvpass;
namespace records = kelv::core::records;

namespace {

constexpr std::uint64_t kCap = 1 << 20;

void read_archive(std::span<const std::uint8_t> in, kp::MemoryArchive::Format format) {
  auto a = kp::MemoryArchive::open(in, format);
  if (!a) return;
  for (int k = 0; k < 64; ++k) {
    auto e = a->next();
    if (!e || !*e) return;
    (void)a->read_data(kCap);
  }
}

}  // namespace

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "KVPF", std::string_view("\3\0\0\0", 4), std::string_view("\2\0\0\0", 4), "\xff\xff\xff\xff\x0f",
      "\x80\x01", "\xac\x02", "../", "/", "ustar  ", "././@LongLink", "PK\x03\x04", "\x28\xb5\x2f\xfd",
      "\"payloadSha256\":", "\"recipients\":[", "sha256", "payload.tar"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  kp::OpenOptions opts;
  opts.max_payload = kCap;
  const std::vector ids = {kelv::fuzz::kelvpass::fuzz_identity()};
  if (auto v = kp::parse_preamble(in); v && *v != 1) {
    if (auto listing = kp::list_package_files(in, ids, opts)) {
      for (const auto& f : listing->files) (void)kp::content_type_for_name(f.name);
    }
  }
  (void)records::read_header_v3(in);
  (void)records::decode_payload_v3(in);
  if (auto plain = kp::zstd_decompress(in, kCap)) {
    if (plain->size() > kCap) __builtin_trap();
    (void)records::decode_payload_v3(*plain);
  }
  read_archive(in, kp::MemoryArchive::Format::Tar);
  read_archive(in, kp::MemoryArchive::Format::Zip);
  return 0;
}
