// The picture program: draws the SVG documents that come on its standard
// input, one after the other, and writes each answer on its standard output
// (svg_answer.h), until its input ends. `svg_to_png` keeps a few of them
// running and kills one that spends its budget on a picture; a renderer
// that crashes on a hostile document takes only itself with it.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/raster/svg.h"
#include "core/raster/svg_answer.h"

namespace {

using namespace kelv::core::raster;

bool read_exactly(std::string& out, std::size_t n) {
  out.resize(n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(0, out.data() + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool answer(unsigned char status, std::string_view payload) {
  std::string head(1, static_cast<char>(status));
  head += svg_length_bytes(payload.size());
  return write_all(head) && write_all(payload);
}

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  std::string length, document;
  for (;;) {
    if (!read_exactly(length, kSvgLengthBytes)) return 0;  // no more pictures
    const std::uint64_t n = svg_length_of(length);
    if (n > kSvgMaxBytes) return 1;  // the caller refuses these before sending
    if (!read_exactly(document, static_cast<std::size_t>(n))) return 1;
    auto png = draw_svg_to_png(document);
    const bool sent = png ? answer(kSvgAnswerPicture, *png) : answer(kSvgAnswerError, write_svg_error(png.error()));
    if (!sent) return 1;
  }
}
