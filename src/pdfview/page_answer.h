// What the page renderer program and the process that starts it share: the
// descriptors it is given, its arguments and the answer it writes at the
// start of the shared map, the page's pixels after it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelv::pdfview {

// The program draws one page and ends:
//   kelvaran-pdf-page PAGE WIDTH HEIGHT SCALE_X SCALE_Y
// standard input: the document's password, if any, up to its end;
// descriptor 3: the document (a sealed in-memory file);
// descriptor 4: the shared map (kPixelsAt + WIDTH * HEIGHT * 4 bytes);
// descriptor 5: one byte written when it ends, 'D' with the page drawn.
inline constexpr int kDocumentFd = 3;
inline constexpr int kAnswerFd = 4;
inline constexpr int kDoneFd = 5;
inline constexpr std::size_t kMaxPasswordBytes = 4096;

struct SharedPage {
  std::atomic<std::uint32_t> done{0};  // 1: the pixels are the whole page
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
inline constexpr std::size_t kPixelsAt = 64;
static_assert(sizeof(SharedPage) <= kPixelsAt);

}  // namespace kelv::pdfview
