// PDF files held in memory, opened with an optional password and rendered a
// page at a time into an RGBA image sized for the screen. Inputs are bounded
// (file size, page count, page pixel size and pixel count) before the renderer sees them.
#pragma once
#include <QImage>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Poppler {
class Document;
}

namespace kelv::pdfview {

class PdfSource;

inline constexpr std::uint64_t kMaxPdfBytes = 100ull * 1048576ull;
// Pages of one document: a page tree is cheap to write and costs the
// renderer an object a page, which it keeps until the document closes.
inline constexpr std::uint64_t kMaxPdfPages = 10000;
inline constexpr double kMaxPageSide = 8192.0;
inline constexpr double kMaxPagePixels = 16777216.0;

enum class PdfErrorKind : std::uint8_t {
  Unreadable,
  PasswordRequired,
  WrongPassword,
  UnsupportedEncryption,
  TooLarge,
  TooManyPages,
  NoPages,
  PageMissing,
  RendererFault,
};

struct PdfError {
  PdfErrorKind kind = PdfErrorKind::Unreadable;
  std::string text;          // UnsupportedEncryption reason, RendererFault text
  std::uint64_t number = 0;  // TooLarge size, TooManyPages count, PageMissing index
  bool operator==(const PdfError&) const = default;
};

// The text shown to the user, in a language number (1 English, 2 German,
// any other value French).
std::string pdf_error_display(const PdfError& error, int lang = 0);

struct PageSize {
  float width = 0;
  float height = 0;
};

struct PdfDocument {
  std::shared_ptr<Poppler::Document> document;
  std::vector<PageSize> page_sizes;
  // The bytes and password again, for the page renderer program.
  std::shared_ptr<const PdfSource> source;
};

// A rendered page: RGBA8888, opaque. `cut`: the page took more than its
// budget and shows only what was drawn until then.
struct RenderedPage {
  QImage image;
  bool cut = false;
};

// The pixel size a page of `page` points is rendered at for a view `width`
// logical pixels wide at device `scale`, after every clamp.
struct PagePixels {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float scale_x = 0;
  float scale_y = 0;
};
PagePixels page_pixel_size(PageSize page, float width, float scale);

std::expected<PdfDocument, PdfError> open_pdf_document(std::vector<std::uint8_t> bytes,
                                                       std::optional<std::string> password);

std::expected<RenderedPage, PdfError> render_pdf_page(const PdfDocument& doc, std::uint64_t page_index, float width,
                                                      float scale);

// The paper and smoothing every page is drawn with, set on a document
// once it is open (here and in the page renderer program alike).
void prepare_for_drawing(Poppler::Document& doc);

// The renderer's own picture of an existing page at `px`, in the format it
// draws in (no conversion), or a null image. May throw what the renderer
// throws.
QImage draw_pdf_page(const PdfDocument& doc, std::uint64_t page_index, const PagePixels& px);

}  // namespace kelv::pdfview
