// The page renderer: draws one page of a document it is handed and writes
// its pixels into the map it shares with the program that started it (see
// page_answer.h). A program of its own, started fresh for each page, so
// that it holds none of the locks the starting process's other threads may
// hold, and a renderer that crashes or is killed at its budget takes only
// itself with it.
#include <QByteArray>
#include <QImage>
#include <poppler-qt6.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pdfview/page_answer.h"
#include "pdfview/pdf_document.h"

namespace {

using namespace kelv::pdfview;

template <typename T>
bool parse(std::string_view s, T& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size();
}

struct Mapped {
  void* at = MAP_FAILED;
  std::size_t bytes = 0;
  Mapped(int fd, int prot) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return;
    bytes = static_cast<std::size_t>(st.st_size);
    at = ::mmap(nullptr, bytes, prot, MAP_SHARED, fd, 0);
  }
  ~Mapped() {
    if (at != MAP_FAILED) ::munmap(at, bytes);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  bool ok() const { return at != MAP_FAILED; }
};

std::string read_password() {
  std::string out;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxPasswordBytes) break;
  }
  ::explicit_bzero(buf, sizeof buf);
  return out;
}

// The renderer's picture as RGBA bytes, the format the starting process
// shows.
void copy_rgba(const QImage& img, unsigned char* out, std::uint32_t width, std::uint32_t height) {
  const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t y = 0; y < height; ++y) std::memcpy(out + y * row, rgba.constScanLine(static_cast<int>(y)), row);
}

int draw(int argc, char** argv) {
  if (argc != 6) return 2;
  std::uint64_t page_index = 0;
  PagePixels px;
  if (!parse(argv[1], page_index) || !parse(argv[2], px.width) || !parse(argv[3], px.height) ||
      !parse(argv[4], px.scale_x) || !parse(argv[5], px.scale_y))
    return 2;
  if (px.width == 0 || px.height == 0 || px.width > kMaxPageSide || px.height > kMaxPageSide ||
      static_cast<double>(px.width) * px.height > kMaxPagePixels)
    return 2;
  std::string password = read_password();
  if (password.size() > kMaxPasswordBytes) return 2;

  Mapped document(kDocumentFd, PROT_READ);
  Mapped answer(kAnswerFd, PROT_READ | PROT_WRITE);
  const std::size_t pixels = static_cast<std::size_t>(px.width) * px.height * 4;
  if (!document.ok() || !answer.ok() || answer.bytes < kPixelsAt + pixels) return 2;

  Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
  const QByteArray data = QByteArray::fromRawData(static_cast<const char*>(document.at),
                                                  static_cast<qsizetype>(document.bytes));
  const QByteArray pw = QByteArray::fromStdString(password);
  ::explicit_bzero(password.data(), password.size());
  PdfDocument doc;
  doc.document = std::shared_ptr<Poppler::Document>(Poppler::Document::loadFromData(data, pw, pw));
  if (!doc.document || doc.document->isLocked()) return 1;
  prepare_for_drawing(*doc.document);

  const QImage img = draw_pdf_page(doc, page_index, px);
  if (img.isNull() || static_cast<std::uint32_t>(img.width()) < px.width ||
      static_cast<std::uint32_t>(img.height()) < px.height)
    return 1;
  auto* base = static_cast<unsigned char*>(answer.at);
  copy_rgba(img, base + kPixelsAt, px.width, px.height);
  auto* page = reinterpret_cast<SharedPage*>(base);
  page->width = px.width;
  page->height = px.height;
  page->done.store(1, std::memory_order_release);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = draw(argc, argv);
  } catch (...) {
    status = 1;
  }
  const char byte = status == 0 ? 'D' : 'F';
  (void)!::write(kDoneFd, &byte, 1);
  return status;
}
