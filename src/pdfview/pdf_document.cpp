#include "pdfview/pdf_document.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

#include "core/startup/db_open_thread.h"
#include "base/texts/core_texts.h"
#include "pdfview/pdf_source.h"
#include "shim/fatal.h"
#include "shim/log.h"

namespace kelv::pdfview {
namespace {

// The messages the renderer gives while this thread opens a document.
thread_local std::vector<std::string>* t_open_messages = nullptr;

// The renderer's own complaints about damaged files go to our log at debug
// level instead of the standard error stream.
void route_renderer_messages() {
  // A damaged file makes the renderer complain hundreds of times: each
  // message is copied only where it goes (the log at debug level, the
  // messages of an open), and the logger is looked up once.
  static const bool once = [] {
    Poppler::setDebugErrorFunction(
        [](const QString& message, const QVariant&) {
          static const auto logger = log::get("pdfview");
          const bool kept = t_open_messages != nullptr && t_open_messages->size() < 64;
          const bool logged = logger->should_log(spdlog::level::debug);
          if (!kept && !logged) return;
          std::string text = message.toStdString();
          if (logged) logger->debug("moteur PDF : {}", text);
          if (kept) t_open_messages->push_back(std::move(text));
        },
        QVariant());
    return true;
  }();
  (void)once;
}

struct OpenMessages {
  std::vector<std::string> lines;
  OpenMessages() { t_open_messages = &lines; }
  ~OpenMessages() { t_open_messages = nullptr; }
  OpenMessages(const OpenMessages&) = delete;
  OpenMessages& operator=(const OpenMessages&) = delete;
};

// A locked document is not always one that wants a password: the renderer
// locks one whose encryption it cannot read as well, and says why only in
// its messages. A handler or a revision it does not know is an unsupported
// algorithm; encryption entries it cannot make sense of are invalid.
std::optional<std::string> encryption_failure(const std::vector<std::string>& messages) {
  for (const auto& m : messages) {
    if (m.find("security handler") != std::string::npos) return "UnsupportedAlgorithm";
    if (m.find("encryption info") != std::string::npos || m.find("encryption key length") != std::string::npos ||
        m.find("encryption dictionary") != std::string::npos)
      return "InvalidEncryption";
  }
  return std::nullopt;
}

}  // namespace

std::string pdf_error_display(const PdfError& e, int lang) {
  using base::texts::CoreText;
  switch (e.kind) {
    case PdfErrorKind::Unreadable:
      break;
    case PdfErrorKind::PasswordRequired:
      return std::string(base::texts::text(CoreText::Pdfview_password_required, lang));
    case PdfErrorKind::WrongPassword:
      return std::string(base::texts::text(CoreText::Pdfview_wrong_password, lang));
    case PdfErrorKind::UnsupportedEncryption:
      return base::texts::format(CoreText::Pdfview_unsupported_encryption, lang, e.text);
    case PdfErrorKind::TooLarge:
      return base::texts::format(CoreText::Pdfview_too_large, lang, e.number / 1048576);
    case PdfErrorKind::TooManyPages:
      return base::texts::format(CoreText::Pdfview_too_many_pages, lang, e.number, kMaxPdfPages);
    case PdfErrorKind::NoPages:
      return std::string(base::texts::text(CoreText::Pdfview_no_pages, lang));
    case PdfErrorKind::PageMissing:
      return base::texts::format(CoreText::Pdfview_page_missing, lang, e.number + 1);
    case PdfErrorKind::RendererFault:
      return base::texts::format(CoreText::Pdfview_renderer_fault, lang, e.text);
  }
  return std::string(base::texts::text(CoreText::Pdfview_unreadable, lang));
}

PagePixels page_pixel_size(PageSize page, float width, float scale) {
  const float w = page.width;
  const float h = page.height;
  float aspect = h / std::max(w, 1.0f);
  if (!(aspect >= 0.001f)) aspect = 0.001f;  // NaN lands here too
  aspect = std::min(aspect, 1000.0f);
  float target = width * std::max(scale, 0.1f);
  if (!(target >= 16.0f)) target = 16.0f;
  target = std::min(target, 8192.0f);

  double W = target;
  const double a = aspect;
  if (W * a > kMaxPageSide) W = kMaxPageSide / a;
  if (W * W * a > kMaxPagePixels) W = std::sqrt(kMaxPagePixels / a);

  auto to_u32 = [](double v) -> std::uint32_t {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
  };
  PagePixels p;
  p.width = std::max<std::uint32_t>(1, to_u32(std::floor(W)));
  p.height = std::max<std::uint32_t>(1, to_u32(std::floor(static_cast<double>(p.width) * a)));
  p.scale_x = static_cast<float>(p.width) / w;
  p.scale_y = static_cast<float>(p.height) / h;
  return p;
}

std::expected<PdfDocument, PdfError> open_pdf_document(std::vector<std::uint8_t> bytes,
                                                       std::optional<std::string> password) {
  if (bytes.size() > kMaxPdfBytes) {
    const auto size = static_cast<std::uint64_t>(bytes.size());
    std::vector<std::uint8_t>().swap(bytes);
    return std::unexpected(PdfError{PdfErrorKind::TooLarge, {}, size});
  }
  route_renderer_messages();
  const bool has_password = password && !password->empty();
  const QByteArray pw = has_password ? QByteArray::fromStdString(*password) : QByteArray();
  try {
    // Poppler keeps a reference to the data for the document's lifetime, so
    // the bytes move into a QByteArray the document owns.
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    std::vector<std::uint8_t>().swap(bytes);
    OpenMessages messages;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data, pw, pw);
    if (!doc) return std::unexpected(PdfError{PdfErrorKind::Unreadable, {}, 0});
    if (doc->isLocked()) {
      if (auto reason = encryption_failure(messages.lines))
        return std::unexpected(PdfError{PdfErrorKind::UnsupportedEncryption, std::move(*reason), 0});
      return std::unexpected(PdfError{has_password ? PdfErrorKind::WrongPassword : PdfErrorKind::PasswordRequired, {}, 0});
    }
    const int n = doc->numPages();
    if (n <= 0) return std::unexpected(PdfError{PdfErrorKind::NoPages, {}, 0});
    // Each page becomes an object of the renderer's and a row of the view's
    // page list: a page tree of a million pages fits in a few megabytes of
    // file and would take the best part of a gigabyte here.
    if (static_cast<std::uint64_t>(n) > kMaxPdfPages)
      return std::unexpected(PdfError{PdfErrorKind::TooManyPages, {}, static_cast<std::uint64_t>(n)});
    PdfDocument out;
    out.page_sizes.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      std::unique_ptr<Poppler::Page> page(doc->page(i));
      PageSize s;
      if (page) {
        // The renderer gives the size as the page is shown, its /Rotate
        // already applied: a quarter turn has its sides swapped here.
        const QSizeF sz = page->pageSizeF();
        s = {static_cast<float>(sz.width()), static_cast<float>(sz.height())};
      }
      out.page_sizes.push_back(s);
    }
    prepare_for_drawing(*doc);
    auto source = PdfSource::create(
        std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())),
        has_password ? *password : std::string());
    if (!source) return std::unexpected(PdfError{PdfErrorKind::RendererFault, std::move(source.error()), 0});
    out.source = std::move(*source);
    out.document = std::shared_ptr<Poppler::Document>(std::move(doc));
    return out;
  } catch (...) {
    shim::report_panic(std::current_exception());
    return std::unexpected(
        PdfError{PdfErrorKind::RendererFault, core::startup::panic_payload_text(std::current_exception()), 0});
  }
}

std::expected<RenderedPage, PdfError> render_pdf_page(const PdfDocument& doc, std::uint64_t page_index, float width,
                                                      float scale) {
  if (page_index >= doc.page_sizes.size() || !doc.document) {
    return std::unexpected(PdfError{PdfErrorKind::PageMissing, {}, page_index});
  }
  const PagePixels px = page_pixel_size(doc.page_sizes[page_index], width, scale);
  try {
    QImage img = draw_pdf_page(doc, page_index, px);
    if (img.isNull()) return std::unexpected(PdfError{PdfErrorKind::RendererFault, "image vide", 0});
    RenderedPage out;
    out.image = img.convertToFormat(QImage::Format_RGBA8888);
    return out;
  } catch (...) {
    shim::report_panic(std::current_exception());
    return std::unexpected(
        PdfError{PdfErrorKind::RendererFault, core::startup::panic_payload_text(std::current_exception()), 0});
  }
}

}  // namespace kelv::pdfview
