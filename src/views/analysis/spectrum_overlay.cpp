#include "views/analysis/spectrum_overlay.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace SpectrumOverlay {

QString ReadError::text() const {
  return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(reason) : reason;
}

namespace {
constexpr int kMaxHeaderLines = 30;  // handhelds write a few lines of settings before the points
constexpr double kDbmOffset = 107.0;
constexpr double kMinLevel = -200, kMaxLevel = 200;

enum class Unit { unknown, dBm, dBuV };

Unit unitIn(const QString& line) {
  const QString l = line.toLower();
  if (l.contains(QLatin1String("dbm"))) return Unit::dBm;
  if (l.contains(QLatin1String("dbuv")) || l.contains(QStringLiteral("db\u00b5v")) ||
      l.contains(QStringLiteral("db\u03bcv")))
    return Unit::dBuV;
  return Unit::unknown;
}

// The two fields of a data line, or none when the line is not two numbers.
std::optional<std::pair<double, double>> fields(const QString& line, QString* why) {
  QString l = line.trimmed();
  QStringList parts;
  if (l.contains(u';')) {
    // A semicolon file may use the decimal comma.
    parts = l.split(u';');
    for (QString& p : parts) p.replace(u',', u'.');
  } else if (l.contains(u'\t')) {
    parts = l.split(u'\t');
  } else {
    parts = l.split(u',');
  }
  while (!parts.isEmpty() && parts.last().trimmed().isEmpty()) parts.removeLast();  // a trailing separator
  if (parts.size() != 2) {
    *why = QStringLiteral("expected two columns (frequency and level), found %1").arg(parts.size());
    return std::nullopt;
  }
  bool okF = false, okL = false;
  auto number = [](QString s, bool* ok) {
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"')) s = s.mid(1, s.size() - 2).trimmed();
    return s.toDouble(ok);
  };
  const double f = number(parts[0], &okF), v = number(parts[1], &okL);
  if (!okF || !okL) {
    *why = QStringLiteral("\"%1\" is not a number").arg((okF ? parts[1] : parts[0]).trimmed().left(40));
    return std::nullopt;
  }
  return std::pair{f, v};
}
}  // namespace

std::optional<Scan> read(const QString& text, ReadError* error) {
  auto fail = [error](int line, const QString& reason) -> std::optional<Scan> {
    if (error) *error = {line, reason};
    return std::nullopt;
  };
  const QStringList lines = text.split(u'\n');
  Unit unit = Unit::unknown;
  QList<QPointF> raw;
  QList<int> lineOf;
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(u'\r')) line.chop(1);
    if (i == 0 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
    if (line.trimmed().isEmpty()) continue;
    QString why;
    const std::optional<std::pair<double, double>> pair = fields(line, &why);
    if (!pair) {
      // Words before the first point are a header; among the points they mean this is not a scan.
      if (raw.isEmpty() && i < kMaxHeaderLines) {
        if (const Unit u = unitIn(line); u != Unit::unknown) unit = u;
        continue;
      }
      return fail(i + 1, raw.isEmpty() ? QStringLiteral("no scan points in the first %1 lines").arg(kMaxHeaderLines)
                                       : why);
    }
    const auto [f, level] = *pair;
    if (!std::isfinite(f) || !std::isfinite(level)) return fail(i + 1, QStringLiteral("not a finite number"));
    if (level < kMinLevel || level > kMaxLevel)
      return fail(i + 1, QStringLiteral("level %1 is not a received level").arg(level));
    raw.append({f, level});
    lineOf.append(i + 1);
  }
  if (raw.size() < 2) return fail(0, QStringLiteral("fewer than two scan points"));

  // Frequencies in Hz or kHz are told by their size: a wireless band lies between 1 and 10000 MHz.
  const double largest = std::max_element(raw.begin(), raw.end(), [](const QPointF& a, const QPointF& b) {
                           return a.x() < b.x();
                         })->x();
  const double scale = largest > 1e7 ? 1e-6 : largest > 1e4 ? 1e-3 : 1.0;
  Scan scan;
  // Without a word in a header: levels at or below 0 are dBm (our own export), else dBuV.
  if (unit == Unit::unknown) {
    const bool anyPositive = std::any_of(raw.begin(), raw.end(), [](const QPointF& p) { return p.y() > 0; });
    unit = anyPositive ? Unit::dBuV : Unit::dBm;
  }
  scan.levelsWereDbm = unit == Unit::dBm;
  for (int k = 0; k < raw.size(); ++k) {
    const double mhz = raw[k].x() * scale;
    if (!(mhz >= 1 && mhz <= 10000))
      return fail(lineOf[k], QStringLiteral("frequency %1 MHz is outside 1 to 10000 MHz").arg(mhz));
    scan.points.append({mhz, scan.levelsWereDbm ? raw[k].y() + kDbmOffset : raw[k].y()});
  }
  std::stable_sort(scan.points.begin(), scan.points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
  return scan;
}

QColor colour(int index) {
  static const QColor colours[] = {QColor(0x4F, 0xC3, 0xF7), QColor(0xF0, 0x62, 0x92), QColor(0xB3, 0x9D, 0xDB)};
  return colours[std::clamp(index, 0, kMaxOverlays - 1)];
}

}  // namespace SpectrumOverlay
