#include "my_uikits/vy_rounded_swatch.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Painted many times a second: the key is plain numbers, not text.
struct SwatchKey {
  qreal width, height, radius, ratio;
  QRgb color;
  bool operator==(const SwatchKey&) const = default;
};

size_t qHash(const SwatchKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.width, key.height, key.radius, key.ratio, key.color);
}
}  // namespace

QPixmap vyRoundedSwatch(QSizeF size, qreal radius, const QColor& color, qreal devicePixelRatio) {
  // A handful of meter sizes and colours are in use at once; a cache that somehow grows past that starts over.
  static QHash<SwatchKey, QPixmap> swatches;
  const SwatchKey key{size.width(), size.height(), radius, devicePixelRatio, color.rgba()};
  if (const auto found = swatches.constFind(key); found != swatches.cend()) return *found;
  if (swatches.size() >= 64) swatches.clear();

  QPixmap swatch(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
  swatch.setDevicePixelRatio(devicePixelRatio);
  swatch.fill(Qt::transparent);
  QPainter painter(&swatch);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
  painter.fillPath(shape, color);
  painter.end();
  swatches.insert(key, swatch);
  return swatch;
}
