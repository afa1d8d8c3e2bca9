// Walks an object tree and names every text element (anything with `text`
// and `textFormat`) whose format is not plain text: outside data shown by
// such an element could render markup or fetch images.
#pragma once

#include <QObject>
#include <QStringList>

namespace kelv::test::ui {

QStringList non_plain_texts(const QObject& root);

}  // namespace kelv::test::ui
