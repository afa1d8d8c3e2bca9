// The picture program: draws the SVG document on its standard input and
// writes the answer (svg_answer.h) on its standard output. It is started
// afresh for each picture by `svg_to_png` and killed once it has spent its
// budget; a renderer that crashes on a hostile document takes only itself
// with it.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/raster/svg.h"
#include "core/raster/svg_answer.h"

namespace {

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main() {
  using namespace kelv::core::raster;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > kSvgMaxBytes) break;  // refused below, unread past the limit
  }
  auto png = draw_svg_to_png(bytes);
  if (png) return write_all(*png) ? kSvgAnswerPicture : 1;
  return write_all(write_svg_error(png.error())) ? kSvgAnswerError : 1;
}
