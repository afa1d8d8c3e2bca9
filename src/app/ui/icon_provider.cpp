/*
 * Turns an image id into a tinted bitmap drawn from an SVG resource. requestImage parses the id,
 * settles the device pixel ratio and the pixel edge, then calls render, which answers from the
 * cache or draws the icon and stores it. A request that does not parse ends in a one-pixel
 * transparent image, so the view still gets a valid picture. One mutex guards both the cache and
 * the render counter.
 */
#include "app/ui/icon_provider.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSvgRenderer>
#include <QUrlQuery>

#include <cmath>

#include "app/ui/color_notation.h"

namespace kelv::app::ui {

namespace {

constexpr int kMaxSize = 512;
// Each insert uses QCache's default cost of 1, so this maximum cost is a number of images, not of
// bytes.
constexpr int kCacheEntries = 512;

QString icon_path(const QString& name) { return QStringLiteral(":/kelvaran/icons/%1.svg").arg(name); }

}  // namespace

bool icon_exists(const QString& name) { return QFile::exists(icon_path(name)); }

std::optional<IconRequest> parse_icon_request(const QString& id) {
  static const QRegularExpression name_re(QStringLiteral("^[a-z0-9_]+$"));
  const qsizetype mark = id.indexOf(QLatin1Char('?'));
  IconRequest r;
  r.name = mark < 0 ? id : id.left(mark);
  // The pattern admits neither '/' nor '.', so a name cannot lead to another resource folder once
  // it is put into the path.
  if (!name_re.match(r.name).hasMatch()) return std::nullopt;
  const QUrlQuery query(mark < 0 ? QString() : id.mid(mark + 1));
  const QString c = query.queryItemValue(QStringLiteral("c"));
  // The '#' is added here because in a URL it would start the fragment and never reach the query.
  const auto color = parse_rrggbb(("#" + c).toStdString());
  if (!color) return std::nullopt;
  r.color = *color;
  bool ok = false;
  r.size = query.queryItemValue(QStringLiteral("s")).toInt(&ok);
  // A missing or non-numeric s leaves ok false, so the size is mandatory.
  if (!ok || r.size < 1 || r.size > kMaxSize) return std::nullopt;
  if (query.hasQueryItem(QStringLiteral("r"))) {
    r.ratio = query.queryItemValue(QStringLiteral("r")).toDouble(&ok);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. Zero
    // is refused as well, which keeps 0 free to mean "not given".
    if (!ok || !(r.ratio >= 0.5 && r.ratio <= 8.0)) return std::nullopt;
  }
  return r;
}

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) { cache_.setMaxCost(kCacheEntries); }

QImage IconProvider::render(const QString& name, const QColor& color, int pixels, double ratio) {
  const QString key = QStringLiteral("%1|%2|%3").arg(name, color.name(QColor::HexArgb)).arg(pixels);
  // Held through the drawing as well: image providers can be called from several threads, and two
  // requests for one key then draw it once.
  QMutexLocker locker(&lock_);
  // Copied out under the lock, since a later insert may evict the entry.
  if (const QImage* hit = cache_.object(key)) return *hit;
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (!icon_exists(name)) {
    qWarning("icône inconnue : %s", qUtf8Printable(name));
    // Returned without being cached, so the warning comes back at each request for that name.
    return image;
  }
  QSvgRenderer svg(icon_path(name));
  if (!svg.isValid()) {
    qWarning("icône illisible : %s", qUtf8Printable(name));
    return image;
  }
  {
    // The inner block ends the painter before the image is copied into the cache.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, pixels, pixels));
    // Every painted pixel takes the tint and keeps its own opacity.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
  }
  // Set only after painting: a ratio set earlier would scale the painter's coordinates, and the
  // pixel-sized rectangle would overflow the image.
  image.setDevicePixelRatio(ratio);
  ++renders_;
  cache_.insert(key, new QImage(image));
  return image;
}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
  const auto request = parse_icon_request(id);
  if (!request) {
    qWarning("icône : demande invalide « %s »", qUtf8Printable(id));
    QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    if (size) *size = empty.size();
    return empty;
  }
  double ratio = request->ratio;
  // For example, a requested width of 48 for s=24 gives a ratio of 2.
  if (ratio == 0 && requested.width() > 0) ratio = static_cast<double>(requested.width()) / request->size;
  if (ratio == 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
  }
  // For example, s=24 at ratio 1.5 gives 36 pixels.
  const int pixels = std::max(1, static_cast<int>(std::lround(request->size * ratio)));
  // A ratio derived from the requested width has no upper bound of its own, so the edge is capped
  // at 512 * 8 = 4096 pixels.
  QImage image = render(request->name, request->color, std::min(pixels, kMaxSize * 8), ratio);
  if (size) *size = image.size();
  return image;
}

}  // namespace kelv::app::ui
