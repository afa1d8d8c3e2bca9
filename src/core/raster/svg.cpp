#include "core/raster/svg.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/log_targets.h"
#include "base/text/encoding.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/texts/coded_text.h"
#include "shim/log.h"

namespace kelv::core::raster {
namespace {

using base::text::append_utf8;
using base::text::ascii_lower;
using base::text::is_white_space;

CoreError too_large() {
  return CoreError::invalid(base::texts::CoreText::Raster_svg_image_too_large);
}

// ---- detection ----

// Decodes one UTF-8 sequence at `i`; an invalid one gives U+FFFD and
// advances by one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  char32_t cp = 0;
  const std::size_t len = base::text::utf8_sequence_at(s, i, cp);
  if (len == 0) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

// ---- gzip ----

bool is_gzip(std::string_view b) {
  return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0x1F && static_cast<unsigned char>(b[1]) == 0x8B;
}

// Inflates a gzip stream (members one after the other, as gzip writes them)
// into at most kSvgMaxBytes; one byte more is the too-large error.
Result<std::string> gunzip_bounded(std::string_view in) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return fail(CoreError::message("zlib"));
  std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&z, [](z_stream* p) { inflateEnd(p); });
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof buf - z.avail_out;
    if (out.size() + got > kSvgMaxBytes) return fail(too_large());
    out.append(buf, got);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) return out;
      // Another member follows.
      if (inflateReset(&z) != Z_OK) break;
      continue;
    }
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && got > 0)) break;
    if (z.avail_in == 0 && got == 0) break;
  }
  return fail(CoreError::parse(
      base::texts::coded(base::texts::CoreText::Raster_unreadable_svg, std::string("gzip: ") + (z.msg ? z.msg : "flux tronqué"))));
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct GObjectUnref {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The document's own size; NaN when the renderer cannot tell one.
std::pair<double, double> document_size(RsvgHandle* h) {
  double w = 0, h_ = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &h_)) return {w, h_};
  gboolean has_vb = FALSE;
  RsvgRectangle vb{};
  rsvg_handle_get_intrinsic_dimensions(h, nullptr, nullptr, nullptr, nullptr, &has_vb, &vb);
  if (has_vb) return {vb.width, vb.height};
  return {std::nan(""), std::nan("")};
}

// Shrinks to 2048 pixels on the larger side, never enlarges; a width that
// is not a number counts as the larger side, and a scale that is not a
// number counts as 1.
double svg_scale(double w, double h) {
  const double larger = std::isnan(w) || !(w < h) ? w : h;
  const double s = static_cast<double>(kSvgMaxSide) / larger;
  return std::isnan(s) || s > 1.0 ? 1.0 : s;
}

// ---- fonts ----

// The generic families of SVG text stand for the named families mail is
// written for. Read before the system's configuration, so that its rules
// (metric-compatible substitutes, language preferences) also apply to the
// named family put first.
constexpr const char* kGenericFamilies =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
    "<match target=\"pattern\"><test name=\"family\"><string>serif</string></test>"
    "<edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>Times New Roman</string></edit></match>\n"
    "<match target=\"pattern\"><test name=\"family\"><string>sans-serif</string></test>"
    "<edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>Arial</string></edit></match>\n"
    "<match target=\"pattern\"><test name=\"family\"><string>cursive</string></test>"
    "<edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>Comic Sans MS</string></edit></match>\n"
    "<match target=\"pattern\"><test name=\"family\"><string>fantasy</string></test>"
    "<edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>Impact</string></edit></match>\n"
    "<match target=\"pattern\"><test name=\"family\"><string>monospace</string></test>"
    "<edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>Courier New</string></edit></match>\n"
    "</fontconfig>\n";

// One font database for every SVG of the process, built by the first
// rasterisation and then only read: the generic families above, then the
// system's configuration and installed fonts. It is a configuration of its
// own, never the process's current one, which the windows' text uses.
// Null when it cannot be built: SVG text then uses the default fonts.
FcConfig* svg_font_database() {
  static FcConfig* const SVG_FONT_DB = [] {
    FcConfig* c = FcConfigCreate();
    if (!c) return c;
    const bool ok = FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kGenericFamilies), FcTrue) &&
                    FcConfigParseAndLoad(c, nullptr, FcTrue) && FcConfigBuildFonts(c);
    if (!ok) {
      kelv::log::get(log_targets::kRaster)
          ->warn("polices SVG : configuration des polices illisible, polices par défaut");
      FcConfigDestroy(c);
      return static_cast<FcConfig*>(nullptr);
    }
    return c;
  }();
  return SVG_FONT_DB;
}

// The renderer lays text out with the calling thread's default font map
// (one per thread: font maps are not shared between threads); each thread
// that rasterises gets one over the process's SVG font database.
void use_svg_fonts_on_this_thread() {
  thread_local bool done = false;
  if (done) return;
  done = true;
  FcConfig* config = svg_font_database();
  if (!config) return;
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!map) return;
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
  g_object_unref(map);
}

}  // namespace

bool looks_like_svg(std::string_view content_type, std::string_view bytes) {
  const std::string ct = ascii_lower(content_type);
  if (ct.find("svg") != std::string::npos) return true;
  if (is_gzip(bytes) && ct.find("xml") != std::string::npos) return true;
  const std::string_view head = bytes.substr(0, std::min(bytes.size(), kSvgSniffBytes));
  std::string text;
  text.reserve(head.size());
  std::size_t i = 0;
  // Byte-order marks first, then white space.
  enum { Marks, Blanks, Text } phase = Marks;
  while (i < head.size()) {
    const char32_t cp = next_code_point(head, i);
    if (phase == Marks && cp == 0xFEFF) continue;
    if (phase != Text && is_white_space(cp)) {
      phase = Blanks;
      continue;
    }
    phase = Text;
    append_utf8(text, cp);
  }
  text = ascii_lower(text);
  if (text.starts_with("<svg")) return true;
  if (text.starts_with("<?xml") || text.starts_with("<!doctype") || text.starts_with("<!--"))
    return text.find("<svg") != std::string::npos;
  return false;
}

std::pair<std::uint32_t, std::uint32_t> svg_bitmap_size(double w, double h) {
  const double s = svg_scale(w, h);
  auto side = [&](double v) -> std::uint32_t {
    const double px = std::ceil(v * s);
    if (!(px >= 1.0)) return 1;  // negative, zero or not a number
    if (px >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(px);
  };
  return {side(w), side(h)};
}

Result<std::string> draw_svg_to_png(std::string_view bytes) {
  if (bytes.size() > kSvgMaxBytes) return fail(too_large());
  std::string inflated;
  if (is_gzip(bytes)) {
    auto r = gunzip_bounded(bytes);
    if (!r) return fail(r.error());
    inflated = std::move(*r);
    bytes = inflated;
  }

  // No base file: the renderer then refuses every external reference.
  GError* err = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &err));
  if (!handle) {
    std::string msg = err && err->message ? err->message : "?";
    if (err) g_error_free(err);
    return fail(CoreError::parse(base::texts::coded(base::texts::CoreText::Raster_unreadable_svg, msg)));
  }

  const auto [w, h] = document_size(handle.get());
  const auto [pw, ph] = svg_bitmap_size(w, h);
  const double s = svg_scale(w, h);

  const auto invalid_dims = [] {
    return CoreError::invalid(base::texts::CoreText::Raster_invalid_svg_dimensions);
  };
  if (pw > kSvgMaxSide || ph > kSvgMaxSide) return fail(invalid_dims());
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return fail(invalid_dims());
  std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), s, s);
  if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
    use_svg_fonts_on_this_thread();
    const RsvgRectangle viewport{0, 0, w, h};
    GError* render_err = nullptr;
    // A document the renderer cannot paint leaves the bitmap transparent,
    // as the painting of a damaged image does.
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &render_err) && render_err) {
      kelv::log::get(log_targets::kRaster)
          ->debug("rendu SVG incomplet : {}", render_err->message ? render_err->message : "?");
      g_error_free(render_err);
    }
  }
  cairo_surface_flush(surface.get());

  std::string png;
  const cairo_status_t st = cairo_surface_write_to_png_stream(surface.get(), append_png, &png);
  if (st != CAIRO_STATUS_SUCCESS)
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Raster_png_encoding, cairo_status_to_string(st))));
  return png;
}

}  // namespace kelv::core::raster
