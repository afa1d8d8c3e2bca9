/*
 * Compresses pieces of memory into one zstd frame and expands one frame back into a vector. Both
 * directions use zstd's streaming calls in a loop and report failures as text, with the zstd
 * context freed on every return path. Compression sends its output through a small buffer, while
 * decompression writes straight into the growing result and checks the limit after each step.
 */
#include "core/kelvpass/zstd_frame.h"

#include <algorithm>
#include <memory>

#include <zstd.h>

namespace kelv::core::kelvpass {

namespace {
struct CctxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DctxFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
// zstd returns sizes and errors in the same integer; call this only with a code for which
// ZSTD_isError holds.
std::unexpected<std::string> zstd_error(std::size_t code) { return std::unexpected<std::string>(ZSTD_getErrorName(code)); }
}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> zstd_compress(
    std::initializer_list<std::span<const std::uint8_t>> parts, int level) {
  std::unique_ptr<ZSTD_CCtx, CctxFree> cctx(ZSTD_createCCtx());
  if (!cctx) return std::unexpected("out of memory");
  // This sum is pledged to zstd below and must equal the bytes fed in later, or finishing the
  // frame fails.
  std::uint64_t total = 0;
  for (const auto& p : parts) total += p.size();
  if (auto r = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level); ZSTD_isError(r))
    return zstd_error(r);
  // The level's own parameters, on this thread, without a dictionary: the
  // frame any reader expects of level 19. The declared size lets a small
  // input's match tables shrink to it and tells the reader what to reserve.
  if (auto r = ZSTD_CCtx_setPledgedSrcSize(cctx.get(), total); ZSTD_isError(r)) return zstd_error(r);

  std::vector<std::uint8_t> out;
  // A first guess, not a limit: 1,000,000 input bytes reserve 565,536. Poorly compressible data
  // makes the vector grow.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(ZSTD_compressBound(total), total / 2 + 65536)));
  std::vector<std::uint8_t> buf(32 * 1024);
  auto drain = [&](ZSTD_inBuffer& in, ZSTD_EndDirective mode) -> std::expected<bool, std::string> {
    for (;;) {
      ZSTD_outBuffer o{buf.data(), buf.size(), 0};
      const std::size_t left = ZSTD_compressStream2(cctx.get(), &o, &in, mode);
      if (ZSTD_isError(left)) return zstd_error(left);
      out.insert(out.end(), buf.data(), buf.data() + o.pos);
      // While feeding, a piece is done once its input is consumed, though zstd may still hold
      // output back. When ending, only a return of 0 means that everything is flushed and the
      // frame is closed.
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return true;
    }
  };
  for (const auto& p : parts) {
    ZSTD_inBuffer in{p.data(), p.size(), 0};
    if (auto r = drain(in, ZSTD_e_continue); !r) return std::unexpected(r.error());
  }
  // No input is left; this call only flushes and closes the frame, so even empty parts give a
  // complete one.
  ZSTD_inBuffer none{nullptr, 0, 0};
  if (auto r = drain(none, ZSTD_e_end); !r) return std::unexpected(r.error());
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> zstd_decompress(std::span<const std::uint8_t> frame,
                                                                       std::uint64_t max_output) {
  std::unique_ptr<ZSTD_DCtx, DctxFree> dctx(ZSTD_createDCtx());
  if (!dctx) return std::unexpected("out of memory");
  // A window beyond 128 MiB is refused rather than allocated (level 19
  // writes 8 MiB windows).
  ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, 27);
  std::vector<std::uint8_t> out;
  // The declared size only guides the first reservation, and never past
  // what a frame of this length could plausibly hold.
  const auto declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
  // With no declared size, a 1,000-byte frame reserves 69,536 bytes. If it declares 10,000,000,
  // the reservation is still only 129,536.
  std::uint64_t guess = frame.size() * 4 + 65536;
  // Both markers are the highest 64-bit values; without this test a frame that declares no size
  // would be refused as too large.
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) {
    if (declared > max_output) return std::unexpected(std::string(kOverPermittedSize));
    guess = std::min<std::uint64_t>(declared, frame.size() * 64 + 65536);
  }
  out.reserve(static_cast<std::size_t>(std::min(guess, max_output)));

  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  std::size_t hint = 1;
  while (true) {
    if (out.size() == out.capacity()) out.reserve(out.capacity() + std::max<std::size_t>(out.capacity() / 2, 65536));
    // One byte beyond the limit is allowed on purpose. With a limit of 100, output of exactly 100
    // passes, while a 101st byte lands in the buffer and triggers the refusal below.
    const std::uint64_t room = std::min<std::uint64_t>(out.capacity() - out.size(), max_output + 1 - out.size());
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(room));
    ZSTD_outBuffer o{out.data() + at, static_cast<std::size_t>(room), 0};
    hint = ZSTD_decompressStream(dctx.get(), &o, &in);
    // The vector was enlarged to give zstd space; cut it back to what was really written, or the
    // next round would start after a gap.
    out.resize(at + o.pos);
    if (ZSTD_isError(hint)) return zstd_error(hint);
    if (out.size() > max_output) return std::unexpected(std::string(kOverPermittedSize));
    if (hint == 0) break;
    // Input used up with output space to spare means that zstd has nothing more to deliver, so the
    // frame is incomplete. A full output buffer just calls for another round.
    if (in.pos == in.size && o.pos < o.size) return std::unexpected("truncated frame");
  }
  if (in.pos != in.size) return std::unexpected("data after the frame");
  return out;
}

}  // namespace kelv::core::kelvpass
