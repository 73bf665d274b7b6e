/*
 * Builds the list of channel setups a simulated rack starts from, and adjusts it. parseSimRack
 * checks the text item by item, gives up at the first error, and passes a complete list to
 * fillFromPosition, which derives preset, name, battery and level. offsetSimPresets and
 * applySimTroubles change such a list in place. The troubles have to come after parsing, because
 * they find channels by address and scale by the battery charge set there.
 */
#include "sim_rack_setup.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <optional>
#include <utility>

#include <QSet>
#include <QStringList>

namespace {

// Returns false so that a caller can report and leave in one statement; a null error pointer drops
// the reason.
bool fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

bool parseBand(const QString& text, SimBand* band, QString* error) {
  const QStringList ends = text.split(QLatin1Char('-'));
  bool okStart = false, okEnd = false;
  const double start = ends.value(0).toDouble(&okStart);
  // okEnd stays false unless there are exactly two parts, so "606" and "606-650-670" both fail the
  // test below.
  const double end = ends.size() == 2 ? ends[1].toDouble(&okEnd) : 0;
  if (!okStart || !okEnd) return fail(error, QStringLiteral("band \"%1\" is not START-END in MHz").arg(text));
  // Four hex digits of 25 kHz steps reach 1638 MHz; keep a band the program's writes can reach.
  const int startKHz = int(start * 1000 + 0.5) / 25 * 25;
  // Both ends are rounded to a whole kHz and then down to the 25 kHz grid: 606.03 MHz becomes
  // 606030 and then 606025. The limits are tested on these values.
  const int endKHz = int(end * 1000 + 0.5) / 25 * 25;
  // A reversed band fails here too, because its span is negative.
  if (startKHz < 400000 || endKHz > 1000000 || endKHz - startKHz < 2000)
    return fail(error, QStringLiteral("band \"%1\" must lie within 400-1000 MHz and span at least 2 MHz").arg(text));
  *band = {startKHz, endKHz};
  return true;
}

// Spreads channels of the same family and band over different presets and gives them a varied battery and level.
void fillFromPosition(QList<SimChannelSetup>& rack) {
  QHash<QString, int> used;
  for (SimChannelSetup& ch : rack) {
    const QString key = QStringLiteral("%1/%2").arg(int(ch.model)).arg(ch.band.startKHz);
    // k counts the earlier channels with the same key, from 0, and drives both the preset and the
    // battery.
    const int k = used[key]++;
    const SimPresetTable table(SimFamily::of(ch.model), ch.band);
    ch.group = 1;
    ch.channel = k % table.channelCount(1) + 1;
    ch.name = QStringLiteral("CH %1").arg(ch.address, 2, 10, QLatin1Char('0'));
    // Six steps from 1.0 down to 0.25, then full again: k = 2 gives 0.7, k = 6 gives 1.0.
    ch.batteryStart = 1.0 - 0.15 * (k % 6);
    ch.transmitterDbuv = 42.0 + ch.address % 5;
  }
}

}  // namespace

std::optional<QList<SimChannelSetup>> parseSimRack(const QString& text, QString* error) {
  auto bad = [error](const QString& why) -> std::optional<QList<SimChannelSetup>> {
    fail(error, why);
    return std::nullopt;
  };
  QList<SimChannelSetup> rack;
  QSet<int> addresses;
  const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (items.isEmpty()) return bad(QStringLiteral("the rack is empty"));
  for (const QString& raw : items) {
    const QString item = raw.trimmed();
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    if (colon < 0) return bad(QStringLiteral("\"%1\" is not ADDRESS:FAMILY").arg(item));
    bool okAddress = false;
    const int address = item.left(colon).toInt(&okAddress);
    if (!okAddress || address < 1 || address > 99)
      return bad(QStringLiteral("address in \"%1\" must be 01 to 99").arg(item));
    // Addresses are compared as numbers, so "5" and "05" clash. findSetup relies on this, as it
    // returns the first match.
    if (addresses.contains(address)) return bad(QStringLiteral("address %1 is given twice").arg(address));
    addresses.insert(address);

    QString familyText = item.mid(colon + 1);
    QString bandText;
    const qsizetype at = familyText.indexOf(QLatin1Char('@'));
    if (at >= 0) {
      // The band has to be copied out before truncate cuts it off: "synq7@606-670" gives "606-670"
      // and then "synq7".
      bandText = familyText.mid(at + 1);
      familyText.truncate(at);
    }
    const std::optional<SimModel> model = SimFamily::fromName(familyText);
    if (!model) return bad(QStringLiteral("unknown family \"%1\" (synq5, synq6, synq7, synq8)").arg(familyText));
    SimChannelSetup ch;
    ch.address = address;
    ch.model = *model;
    ch.band = SimFamily::of(*model).defaultBand;
    // A bare "@" leaves the text empty and keeps the default band. parseBand has already stored
    // its reason, so bad is not used.
    if (!bandText.isEmpty() && !parseBand(bandText, &ch.band, error)) return std::nullopt;
    rack.append(ch);
  }
  fillFromPosition(rack);
  return rack;
}

void offsetSimPresets(QList<SimChannelSetup>& rack, int offset) {
  if (offset <= 0) return;
  auto kindOf = [](const SimChannelSetup& ch) {
    // Has to match the key in fillFromPosition, so that the count per kind equals the number of
    // channels spread over presets there.
    return QStringLiteral("%1/%2").arg(int(ch.model)).arg(ch.band.startKHz);
  };
  QHash<QString, int> perKind;
  // The totals are needed before any channel moves: with four of a kind on presets 1 to 4 of a
  // 16-channel group, offset 1 moves them to 5 to 8.
  for (const SimChannelSetup& ch : rack) ++perKind[kindOf(ch)];
  for (SimChannelSetup& ch : rack) {
    if (ch.userFrequencyKHz > 0) {
      // In a 606-670 MHz band the span is 64000, so 669500 kHz with offset 1 gives 64500 % 64000 =
      // 500 and lands on 606500.
      const int span = (ch.band.endKHz - ch.band.startKHz) / 25 * 25;
      if (span > 0)
        ch.userFrequencyKHz =
            ch.band.startKHz + int((int64_t(ch.userFrequencyKHz - ch.band.startKHz) + int64_t(offset) * 1000) % span);
      continue;
    }
    const int count = SimPresetTable(SimFamily::of(ch.model), ch.band).channelCount(ch.group);
    // Presets count from 1, the remainder from 0: channel 15 of 16, moved by four, gives (14 + 4)
    // % 16 + 1 = 3.
    if (count > 0)
      ch.channel = int((int64_t(ch.channel - 1) + int64_t(offset) * perKind.value(kindOf(ch))) % count) + 1;
  }
}

QList<SimChannelSetup> defaultSimRack() {
  // Dereferenced without a test, so this text must stay one that parses.
  QList<SimChannelSetup> rack =
      *parseSimRack(QStringLiteral("01:synq8,02:synq8,03:synq8,04:synq8,05:synq7,06:synq7,09:synq6,12:synq5"));
  const QStringList names = {QStringLiteral("VOX 1"), QStringLiteral("VOX 2"), QStringLiteral("VOX 3"),
                             QStringLiteral("SPARE"), QStringLiteral("GTR"),   QStringLiteral("BASS"),
                             QStringLiteral("HOST"),  QStringLiteral("PODIUM")};
  for (int i = 0; i < rack.size(); ++i) rack[i].name = names[i];
  // These indexes are positions in the text above, not addresses; reordering it would move the
  // special cases to other channels.
  rack[3].transmitterPaired = false;  // 04: try the Synq pairing here
  rack[5].userFrequencyKHz = 641350;  // 06: tuned by hand, off the presets
  rack[6].encryption = true;          // 09
  rack[6].panelLocked = true;
  rack[7].group = 10;    // 12: a two-digit group in the short form
  rack[7].channel = 16;  //     and the channel that is written as "0"
  return rack;
}

namespace {
// "05:60,06" -> {5: 60, 6: none}; false on anything else.
bool parseAddressTimes(const QString& text, bool timeRequired, QList<std::pair<int, std::optional<double>>>* items,
                       QString* error, const QString& option) {
  for (const QString& raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList parts = raw.trimmed().split(QLatin1Char(':'));
    bool okAddress = false, okTime = true;
    const int address = parts.value(0).toInt(&okAddress);
    std::optional<double> seconds;
    if (parts.size() == 2) {
      seconds = parts[1].toDouble(&okTime);
      okTime = okTime && *seconds >= 0;
    }
    // "05:" is refused as well: it has two parts, and the empty second one is not a number.
    if (!okAddress || address < 1 || address > 99 || parts.size() > 2 || !okTime || (timeRequired && !seconds)) {
      fail(error, QStringLiteral("%1 wants %2, not \"%3\"")
                      .arg(option, timeRequired ? QStringLiteral("ADDRESS:SECONDS,...") : QStringLiteral("ADDRESS[:SECONDS],..."),
                           raw));
      return false;
    }
    items->append({address, seconds});
  }
  return true;
}

// The pointer goes into the list itself and holds only until the list is resized.
SimChannelSetup* findSetup(QList<SimChannelSetup>& rack, int address, QString* error, const QString& option) {
  for (SimChannelSetup& ch : rack)
    if (ch.address == address) return &ch;
  fail(error, QStringLiteral("%1: there is no channel %2 in the rack").arg(option).arg(address, 2, 10, QLatin1Char('0')));
  return nullptr;
}
}  // namespace

bool applySimTroubles(QList<SimChannelSetup>& rack, const QString& drain, const QString& txOff,
                      const QString& clipping, QString* error) {
  QList<std::pair<int, std::optional<double>>> drains, offs, clips;
  // All three lists are parsed before the rack is touched, so a malformed one changes nothing.
  if (!parseAddressTimes(drain, true, &drains, error, QStringLiteral("--drain")) ||
      !parseAddressTimes(txOff, false, &offs, error, QStringLiteral("--tx-off")) ||
      !parseAddressTimes(clipping, false, &clips, error, QStringLiteral("--clipping")))
    return false;
  for (const auto& [address, seconds] : drains) {
    SimChannelSetup* ch = findSetup(rack, address, error, QStringLiteral("--drain"));
    if (!ch) return false;
    // Stretched to the time a full charge would last: 60 s from a charge of 0.25 gives 240000 ms.
    // At least 1, because 0 stands for the usual three hours; the 0.01 keeps an empty battery from
    // dividing by zero.
    ch->batteryDrainMs = std::max<int64_t>(1, int64_t(*seconds * 1000 / std::max(0.01, ch->batteryStart)));
  }
  for (const auto& [address, seconds] : offs) {
    SimChannelSetup* ch = findSetup(rack, address, error, QStringLiteral("--tx-off"));
    if (!ch) return false;
    ch->transmitterOffAtMs = int64_t(seconds.value_or(0) * 1000);
  }
  for (const auto& [address, seconds] : clips) {
    SimChannelSetup* ch = findSetup(rack, address, error, QStringLiteral("--clipping"));
    if (!ch) return false;
    ch->clipping = true;
  }
  return true;
}
