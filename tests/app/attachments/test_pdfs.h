// PDF files written for the tests with Qt's PDF writer.
#pragma once

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdint>
#include <vector>

namespace kelv::test::attachments {

// A PDF of `pages` pages, odd pages A4 portrait and even ones Letter
// landscape, each with its number written on it.
inline std::vector<std::uint8_t> make_pdf(int pages) {
  QByteArray data;
  {
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
      if (i > 0) {
        const bool letter = i % 2 == 1;
        writer.setPageSize(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
        writer.setPageOrientation(letter ? QPageLayout::Landscape : QPageLayout::Portrait);
        writer.newPage();
      }
      painter.drawText(40, 60, QStringLiteral("Page %1").arg(i + 1));
    }
  }
  return {data.begin(), data.end()};
}

}  // namespace kelv::test::attachments
