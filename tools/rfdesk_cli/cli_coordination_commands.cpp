/*
 * Finds intermodulation conflicts among the carriers of the scanned channels and plans new
 * frequencies that avoid them, tuning receivers to the plan when asked. The option reader fills
 * the options, run() checks the count and dispatches, and planning then goes in a fixed order:
 * exclusions, scan, clipping of the ranges, search, upload, read-back, report. Each step relies on
 * what an earlier one left, such as the sweep points kept in _sweepPoints. Frequencies are whole
 * kHz while they are compared and planned, and MHz at the receivers and in the output. The
 * coroutines hold a QPointer to their own object, because it may be destroyed while they are
 * suspended.
 */
#include "cli_coordination_commands.h"

#include "cli_json.h"
#include "cli_stop_signal.h"
#include "coordination/compatibility_engine.h"
#include "coordination/frequency_planner.h"
#include "coordination/plan_exclusions.h"
#include "coordination/plan_targets.h"
#include "models/tv_channel_helper.h"
#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/frequency_plan_upload.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/spectrum_csv.h"
#include "rfdesk_cli.h"
#include "utils/file_path_helper.h"
#include "utils/vy_shared_preferences.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>

namespace {
constexpr int kMaxPlanCount = 256;
constexpr int kDefaultSearchMs = 1500;
constexpr int kMaxSearchSeconds = 600;
// The limits on a typed frequency; the highest becomes 10000000 kHz, which still fits an int.
constexpr double kLowestMHz = 1, kHighestMHz = 10000;

QString mhzOfKHz(int kHz) { return mhz(kHz / 1000.0); }
QString mhzList(const QList<int>& kHz) {
  QStringList texts;
  for (int f : kHz) texts << mhzOfKHz(f);
  return texts.join(QStringLiteral(", "));
}
// "470.000-493.600, 500.000-510.000"
QString rangeList(const QList<KHzRange>& ranges) {
  QStringList texts;
  for (const KHzRange& r : ranges) texts << (r.lo == r.hi ? mhzOfKHz(r.lo) : mhzOfKHz(r.lo) + u'-' + mhzOfKHz(r.hi));
  return texts.join(QStringLiteral(", "));
}
QString jsonMhzList(const QList<int>& kHz) {
  QStringList texts;
  for (int f : kHz) texts << cliRealText(f / 1000.0, 3);
  return cliJsonArray(texts);
}

// Turns typed MHz into whole kHz, so that later comparisons are exact: "606.125" gives 606125. The
// range test is written as a negation so that NaN, which fails both comparisons, is refused too.
std::optional<int> parseMhz(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !(v >= kLowestMHz && v <= kHighestMHz)) return std::nullopt;
  return int(std::lround(v * 1000));
}

// "21,24-26" -> 21, 24, 25, 26
std::optional<QList<int>> parseChannelList(const QString& text) {
  // Duplicates are dropped and the order of writing is kept. One malformed part refuses the whole
  // text, and so does an empty text, since splitting it yields one empty part that is no number.
  QList<int> channels;
  for (const QString& part : text.split(u',')) {
    const QStringList ends = part.split(u'-');
    bool okLo = false, okHi = false;
    const int lo = ends.value(0).trimmed().toInt(&okLo);
    const int hi = ends.size() == 2 ? ends[1].trimmed().toInt(&okHi) : lo;
    // Refuses "24-", "1-2-3", a reversed "26-24" and anything outside 1 to 999. The upper limit
    // also keeps the loop below short, whatever was typed.
    if (!okLo || (ends.size() == 2 && !okHi) || ends.size() > 2 || lo < 1 || hi < lo || hi > 999) return std::nullopt;
    for (int c = lo; c <= hi; ++c)
      if (!channels.contains(c)) channels << c;
  }
  return channels;
}

// "2 x 501.000 - 500.000 = 502.000 MHz (02, 01)"
QString formula(const Conflict& c, const QList<Carrier>& carriers, const QStringList& addresses) {
  // The sources are indices into `carriers`, and `addresses` must run parallel to it. Their order
  // carries the role in the formula: with sources at 501.000 and 500.000, twoTone3 reads 2 x
  // 501.000 - 500.000 and twoTone5 reads 3 x 501.000 - 2 x 500.000.
  auto f = [&](int k) { return mhzOfKHz(carriers[c.sources[k]].kHz); };
  QString text;
  switch (c.kind) {
    case ImdKind::carrier: return QStringLiteral("within the carrier guard of %1 MHz (%2)").arg(f(0), addresses[c.sources[0]]);
    case ImdKind::twoTone3: text = QStringLiteral("2 x %1 - %2").arg(f(0), f(1)); break;
    case ImdKind::threeTone3: text = QStringLiteral("%1 + %2 - %3").arg(f(0), f(1), f(2)); break;
    case ImdKind::twoTone5: text = QStringLiteral("3 x %1 - 2 x %2").arg(f(0), f(1)); break;
  }
  QStringList by;
  // Only the first sourceCount entries are read, the rest of `sources` having no meaning for this
  // conflict.
  for (int k = 0; k < c.sourceCount; ++k) by << addresses[c.sources[k]];
  return QStringLiteral("hit by %1 = %2 MHz (%3)").arg(text, mhzOfKHz(c.productKHz), by.join(QStringLiteral(", ")));
}
}  // namespace

// ---- options --------------------------------------------------------------------------------------------------

void addCliCoordinationOptions(QCommandLineParser& parser) {
  // Only the options special to these commands are added here. The reader below also looks up
  // count, seconds and unit, which must be registered on the same parser.
  parser.addOptions({
      {QStringLiteral("range"), QStringLiteral("plan: where new frequencies may go (repeatable)."),
       QStringLiteral("A-B MHz")},
      {QStringLiteral("fixed"), QStringLiteral("plan: a carrier that stays where it is (repeatable)."),
       QStringLiteral("MHz")},
      {QStringLiteral("exclude-tv"),
       QStringLiteral("plan: TV channels of a country's table to stay out of; without channels, those the --avoid "
                      "sweep shows on air."),
       QStringLiteral("country[:ch,ch-ch]")},
      {QStringLiteral("avoid"), QStringLiteral("plan: a sweep CSV (sweep --csv); what it measured busy is avoided."),
       QStringLiteral("file")},
      {QStringLiteral("above"), QStringLiteral("plan --avoid: busy above this level (dBm, or dBuV with --unit dbuv)."),
       QStringLiteral("level")},
      {QStringLiteral("apply"), QStringLiteral("plan: tune the channels found on the line to the plan.")},
  });
}

// Stops at the first bad value with its reason in *error; what was read before it stays in *o, so
// the options are usable only after a true result.
bool readCliCoordinationOptions(const QCommandLineParser& parser, CliCoordinationOptions* o, QString* error) {
  auto isSet = [&parser](const char* key) { return parser.isSet(QLatin1String(key)); };
  auto value = [&parser](const char* key) { return parser.value(QLatin1String(key)); };
  if (isSet("count")) {
    bool ok = false;
    const int n = value("count").toInt(&ok);
    if (ok) o->count = n;  // the shared reading reports a malformed --count
  }
  // "470-608" becomes the pair 470000, 608000. Equal ends are accepted as a range of a single
  // frequency, and a missing or extra dash leaves both ends empty and so is refused.
  for (const QString& text : parser.values(QStringLiteral("range"))) {
    const QStringList ends = text.split(u'-');
    const std::optional<int> lo = ends.size() == 2 ? parseMhz(ends[0]) : std::nullopt;
    const std::optional<int> hi = ends.size() == 2 ? parseMhz(ends[1]) : std::nullopt;
    if (!lo || !hi || *hi < *lo) {
      *error = QStringLiteral("--range wants LOW-HIGH in MHz, such as 470-608 (not \"%1\")").arg(text);
      return false;
    }
    o->ranges << std::make_pair(*lo, *hi);
  }
  for (const QString& text : parser.values(QStringLiteral("fixed"))) {
    const std::optional<int> f = parseMhz(text);
    if (!f) {
      *error = QStringLiteral("--fixed wants a frequency in MHz (not \"%1\")").arg(text);
      return false;
    }
    o->fixedKHz << *f;
  }
  if (isSet("exclude-tv")) {
    const QString text = value("exclude-tv");
    // "usa:14,17-19" gives the country "usa" and the channels 14, 17, 18, 19. Everything after the
    // first colon goes to the channel parser, so a second colon is refused there.
    o->tvCountry = text.section(u':', 0, 0).trimmed();
    const bool listed = text.contains(u':');
    // An empty list and no list differ here: without a colon the list is present but empty, which
    // later means that the sweep decides the channels, while nullopt means the text was malformed.
    // "usa:" is therefore an error and not the same as "usa".
    const std::optional<QList<int>> channels =
        listed ? parseChannelList(text.section(u':', 1)) : std::optional<QList<int>>(QList<int>{});
    if (o->tvCountry.isEmpty() || !channels) {
      *error = QStringLiteral("--exclude-tv wants a country, optionally with channels: usa:14,17-19");
      return false;
    }
    o->tvChannels = *channels;
  }
  if (isSet("avoid")) {
    o->avoidPath = value("avoid");
    if (o->avoidPath.isEmpty()) {
      *error = QStringLiteral("--avoid wants a file name");
      return false;
    }
  }
  if (isSet("above")) {
    bool ok = false;
    const double level = value("above").toDouble(&ok);
    if (!ok || !std::isfinite(level)) {
      *error = QStringLiteral("--above wants a level");
      return false;
    }
    o->above = level;
  }
  // True when exactly one of the two was given. _exclusions() depends on this: it dereferences
  // `above` whenever there is a sweep path, without testing it again.
  if (o->avoidPath.isEmpty() != !o->above.has_value()) {
    *error = QStringLiteral("--avoid and --above go together");
    return false;
  }
  o->dBuV = value("unit").toLower() == QLatin1String("dbuv");
  o->apply = isSet("apply");
  if (isSet("seconds")) {
    bool ok = false;
    const double s = value("seconds").toDouble(&ok);
    if (ok) o->seconds = s;  // the shared reading reports a malformed --seconds
  }
  return true;
}

// ---- dispatch -------------------------------------------------------------------------------------------------

bool CliCoordinationCommands::handles(const QString& command) {
  return command == QLatin1String("coordinate") || command == QLatin1String("plan");
}

QString CliCoordinationCommands::usage() {
  return QStringLiteral(
      "coordinate [--json] | plan --count N [--range A-B]... [--exclude-tv COUNTRY[:CH,...]] "
      "[--avoid SWEEP.csv --above LEVEL] [--fixed F]... [--seconds S] [--apply] [--json]");
}

CliCoordinationCommands::CliCoordinationCommands(QTextStream& out, QTextStream& err, bool json,
                                                 CliCoordinationOptions options, std::function<bool()> interrupted,
                                                 QObject* parent)
    : CliCommandGroup(out, err, json, std::move(interrupted), parent), _options(std::move(options)) {}

// The parameters are taken by value because a coroutine may outlive the caller's strings; the
// copies live in its frame.
QCoro::Task<int> CliCoordinationCommands::run(QString command, QStringList arguments) {
  if (!arguments.isEmpty()) co_return _fail(kCliError, QStringLiteral("usage: rfdesk-cli [--port PATH]... ") + usage());
  if (command == QLatin1String("coordinate")) co_return co_await _coordinate();
  // _plan() dereferences the count without a test, so it must be known to be present before the
  // call.
  if (!_options.count || *_options.count < 1 || *_options.count > kMaxPlanCount)
    co_return _fail(kCliError, QStringLiteral("plan wants --count N (1 to %1)").arg(kMaxPlanCount));
  if (_options.seconds && *_options.seconds > kMaxSearchSeconds)
    co_return _fail(kCliError, QStringLiteral("plan wants --seconds of at most %1").arg(kMaxSearchSeconds));
  co_return co_await _plan();
}

// False covers three cases: the object is gone, the operator interrupted the scan, or no receiver
// answered. Only the last prints a reason, so a caller first tests its own QPointer and then
// _interrupted() to choose the exit code.
QCoro::Task<bool> CliCoordinationCommands::_scanRack() {
  const QPointer<CliCoordinationCommands> alive(this);
  co_await wireless().startScanChannel();
  // Without this test the lines below would read members of a destroyed object.
  if (!alive) co_return false;
  if (wireless().getFoundChannelList().isEmpty()) {
    if (!_interrupted()) _fail(kCliNoReceiver, QStringLiteral("no receiver answered"));
    co_return false;
  }
  co_return true;
}

// ---- coordinate -----------------------------------------------------------------------------------------------

QCoro::Task<int> CliCoordinationCommands::_coordinate() {
  const QPointer<CliCoordinationCommands> alive(this);
  const bool found = co_await _scanRack();
  if (!alive) co_return kCliError;
  if (!found) co_return _interrupted() ? kCliError : kCliNoReceiver;

  // Every line's carriers: the racks share the air.
  QList<Carrier> carriers;
  // `carriers`, `ids` and `addresses` share one index, by which conflicts are later traced back to
  // channels; a channel that is skipped must be left out of all three.
  QList<ChannelId> ids;
  QStringList addresses;
  QStringList unread;
  for (const QPointer<OrvikChannel>& ch : wireless().getFoundChannelList()) {
    if (!ch) continue;
    // A frequency of zero or below counts as not read. As a carrier it would produce false
    // conflicts, so the channel is only named at the end, and it does not change the exit code.
    if (ch->frequency <= 0) {
      unread << channelText(ch->id());
      continue;
    }
    carriers << Carrier{int(std::lround(ch->frequency * 1000)), false};
    ids << ch->id();
    addresses << channelText(ch->id());
  }
  const CompatibilityEngine engine(CoordinationProfile::load(VySharedPreferences::shared()));
  const QList<Conflict> conflicts = engine.conflicts(carriers);

  if (_json) {
    QStringList carrierJson, conflictJson;
    for (qsizetype i = 0; i < carriers.size(); ++i) {
      CliJsonObject carrier;
      carrierJson << addChannelKeys(carrier, ids[i])
                         .addReal(QStringLiteral("frequency"), carriers[i].kHz / 1000.0, 3)
                         .toString();
    }
    // The sources are sorted by frequency here, so unlike in the text output their order no longer
    // tells which carrier is doubled or subtracted.
    for (const Conflict& c : conflicts) {
      QList<int> sources;
      for (int k = 0; k < c.sourceCount; ++k) sources << carriers[c.sources[k]].kHz;
      std::sort(sources.begin(), sources.end());
      conflictJson << CliJsonObject()
                          .addString(QStringLiteral("kind"), imdKindName(c.kind))
                          .addReal(QStringLiteral("victim"), carriers[c.victim].kHz / 1000.0, 3)
                          .addReal(QStringLiteral("product"), c.productKHz / 1000.0, 3)
                          .addRaw(QStringLiteral("sources"), jsonMhzList(sources))
                          .toString();
    }
    _out << CliJsonObject()
                .addRaw(QStringLiteral("carriers"), cliJsonArray(carrierJson))
                .addRaw(QStringLiteral("conflicts"), cliJsonArray(conflictJson))
                .toString()
         << "\n";
  } else {
    _out << carriers.size() << " carriers:";
    for (qsizetype i = 0; i < carriers.size(); ++i) _out << "  " << addresses[i] << " " << mhzOfKHz(carriers[i].kHz);
    _out << "\n";
    for (const Conflict& c : conflicts)
      _out << imdKindName(c.kind).leftJustified(4) << addresses[c.victim] << " " << mhzOfKHz(carriers[c.victim].kHz)
           << " MHz  " << formula(c, carriers, addresses) << "\n";
    if (conflicts.isEmpty()) _out << "no conflicts\n";
  }
  // The results are flushed before anything goes to the error stream, so the two keep their order
  // when both end up on one terminal.
  _out.flush();
  if (!unread.isEmpty())
    _err << "rfdesk-cli: left out, no frequency read: " << unread.join(QStringLiteral(", ")) << "\n";
  // Conflicts make the command fail although its results are complete, so a script can test the
  // exit status alone.
  if (!conflicts.isEmpty())
    co_return _fail(kCliError, QStringLiteral("%1 conflicts among %2 carriers").arg(conflicts.size()).arg(carriers.size()));
  co_return kCliSuccess;
}

// ---- plan -----------------------------------------------------------------------------------------------------

QCoro::Task<bool> CliCoordinationCommands::_exclusions(QList<KHzRange>* into) {
  // Appends the ranges to stay out of to *into. The sweep is handled before the TV channels,
  // because its points may have to tell which of those are on air. A false result has its reason
  // printed already, unless the object went away during a wait.
  const QPointer<CliCoordinationCommands> alive(this);
  QList<SweepPoint> points;
  if (!_options.avoidPath.isEmpty()) {
    QString why;
    const std::optional<QByteArray> bytes = FilePathHelper::readRegularFile(_options.avoidPath,
                                                                            FilePathHelper::kMaxDocumentBytes, &why);
    if (!bytes) {
      _fail(kCliError, QStringLiteral("cannot read %1 (%2)").arg(_options.avoidPath, why));
      co_return false;
    }
    QString error;
    const std::optional<QList<SweepPoint>> read = SpectrumCsv::parse(QString::fromUtf8(*bytes), &error);
    if (!read) {
      _fail(kCliError, QStringLiteral("%1: %2").arg(_options.avoidPath, error));
      co_return false;
    }
    points = *read;
    // Nothing measured tells nothing about what is clear.
    if (points.isEmpty()) {
      _fail(kCliError, QStringLiteral("%1 holds no measurement").arg(_options.avoidPath));
      co_return false;
    }
    // Kept beyond this method because _plan() later limits the ranges to what these points
    // measured.
    _sweepPoints = points;
    *into << PlanExclusions::busyInSweep(points, *_options.above);
  }
  if (!_options.tvCountry.isEmpty()) {
    const TvChannelHelper helper;
    const QStringList countries = co_await helper.listCountries();
    if (!alive) co_return false;
    // The comparison is case-sensitive, so the country must be written as its table is named; the
    // message lists the names to choose from.
    if (!countries.contains(_options.tvCountry)) {
      _fail(kCliError, QStringLiteral("no TV channel table for \"%1\" (tables: %2)")
                           .arg(_options.tvCountry, countries.join(QStringLiteral(", "))));
      co_return false;
    }
    const std::optional<TvChannelTable> table = co_await helper.loadTableWithCountry(_options.tvCountry);
    if (!alive) co_return false;
    if (!table) {
      _fail(kCliError, QStringLiteral("the TV channel table for \"%1\" cannot be read").arg(_options.tvCountry));
      co_return false;
    }
    QList<int> channels = _options.tvChannels;
    if (channels.isEmpty()) {
      // With neither listed channels nor a sweep there is nothing to tell which channels are in
      // use, and going on would exclude none of them without a word.
      if (_options.avoidPath.isEmpty()) {
        _fail(kCliError, QStringLiteral("--exclude-tv %1 wants the channels on air (%1:21,24-26) or a sweep that "
                                        "shows them (--avoid FILE --above LEVEL)")
                             .arg(_options.tvCountry));
        co_return false;
      }
      channels = PlanExclusions::tvChannelsOnAir(*table, points, *_options.above);
    }
    const QList<KHzRange> tv = PlanExclusions::tvChannels(*table, channels);
    // An empty result is an error only for channels the operator listed. When the sweep chose
    // them, it simply means that none was found on air, and the line below then says "none".
    if (tv.isEmpty() && !_options.tvChannels.isEmpty()) {
      _fail(kCliError, QStringLiteral("the %1 table has none of the TV channels asked for").arg(_options.tvCountry));
      co_return false;
    }
    *into << tv;
    QStringList names;
    for (int c : channels) names << QString::number(c);
    // Goes to the error stream so that the standard output stays a single JSON object with --json.
    _err << "rfdesk-cli: TV channels avoided: " << (names.isEmpty() ? QStringLiteral("none") : names.join(u','))
         << "\n";
    _err.flush();
  }
  co_return true;
}

// Every refusal before the upload leaves the receivers as they were. The exclusions come first, so
// an unreadable sweep file or an unknown country ends the command before any line is scanned.
QCoro::Task<int> CliCoordinationCommands::_plan() {
  const QPointer<CliCoordinationCommands> alive(this);
  const int count = *_options.count;
  QList<KHzRange> exclusions;
  const bool excluded = co_await _exclusions(&exclusions);
  if (!alive || !excluded) co_return kCliError;

  QList<KHzRange> ranges;
  for (const auto& [lo, hi] : _options.ranges) ranges << KHzRange{lo, hi};
  QList<int> fixed = _options.fixedKHz;
  QList<RackChannel> rack;
  QList<ChannelId> rackIds;  // beside `rack`
  PlanTargets targets;
  // The rack is scanned only when it is needed: to tune it, or to derive the band when no --range
  // was given. A plan with ranges and without --apply needs no receiver at all.
  if (_options.apply || ranges.isEmpty()) {
    const bool found = co_await _scanRack();
    if (!alive) co_return kCliError;
    if (!found) co_return _interrupted() ? kCliError : kCliNoReceiver;
    for (const QPointer<OrvikChannel>& ch : wireless().getFoundChannelList()) {
      if (!ch) continue;
      // The band limits read below depend on this wait. The channel can disappear during it, hence
      // the second test of `ch`.
      co_await ch->guaranteedGetFrequencyRange();
      if (!alive) co_return kCliError;
      if (!ch) continue;
      rack << RackChannel{channelText(ch->id()),
                          int(std::lround(ch->frequency * 1000)),
                          {int(std::lround(ch->startFrequency * 1000)), int(std::lround(ch->endFrequency * 1000))}};
      // Appended together with `rack`, since the indices in targets.retune are used on both lists.
      rackIds << ch->id();
    }
    if (_interrupted()) co_return kCliError;
    std::optional<KHzRange> band;
    if (_options.apply) {
      // Picks which of the scanned channels get a new frequency; `retune` holds their indices in
      // `rack`. With fewer than `count` of them the plan could not be applied whole, so the
      // command ends here.
      targets = PlanTargets::choose(rack, fixed, count);
      if (targets.retune.size() < count)
        co_return _fail(kCliError,
                        QStringLiteral("%1 channels found that are not on a fixed frequency, %2 frequencies asked "
                                       "for; nothing was tuned")
                            .arg(targets.retune.size())
                            .arg(count));
      band = targets.band;
      // The channels that are not retuned stay on air, so their frequencies join the fixed ones:
      // the search has to fit beside them, and the report lists them as fixed.
      fixed << targets.keptKHz(rack);
    } else {
      // Nothing will be tuned, so the band is taken over the whole rack, with no channel set aside
      // as fixed.
      band = PlanTargets::choose(rack, QList<int>(), int(rack.size())).band;
    }
    // A band that starts at zero or below is treated like no band, since no frequency could be
    // planned from it.
    if (!band || band->lo <= 0)
      co_return _fail(kCliError, QStringLiteral("the channels share no band; give --range"));
    if (ranges.isEmpty()) {
      ranges << *band;
    } else {
      // Reached only with --apply, as ranges without it skip the scan. A receiver can tune only
      // within its band, so a range of 470-608 MHz with a common band of 500-550 MHz becomes
      // 500-550.
      for (KHzRange& r : ranges) {
        r.lo = std::max(r.lo, band->lo);
        r.hi = std::min(r.hi, band->hi);
      }
    }
  }

  // A frequency the sweep did not measure is not known to be clear: plan only where it measured.
  QList<KHzRange> notJudged;
  if (!_options.avoidPath.isEmpty()) {
    const QList<KHzRange> asked = ranges;
    // `ranges` keeps the measured parts and `notJudged` receives the parts cut away. The original
    // ranges stay in `asked` for the message, because `ranges` is empty by then.
    ranges = PlanExclusions::clip(asked, PlanExclusions::measuredInSweep(_sweepPoints), &notJudged);
    if (ranges.isEmpty())
      co_return _fail(kCliError,
                      QStringLiteral("%1 has no measurement in %2 MHz").arg(_options.avoidPath, rangeList(asked)));
    if (!notJudged.isEmpty()) {
      _err << "rfdesk-cli: not judged, the sweep did not measure there: " << rangeList(notJudged) << " MHz\n";
      _err.flush();
    }
  }

  PlanRequest request;
  request.ranges = ranges;
  request.exclusions = exclusions;
  request.fixedKHz = fixed;
  request.count = count;
  // The planner takes milliseconds: --seconds 2.5 gives 2500, and without the option the search
  // gets 1500.
  request.timeLimitMs = _options.seconds ? int(*_options.seconds * 1000) : kDefaultSearchMs;
  // The search holds the event loop, so it watches the signal handler's own flag.
  request.stop = &gCliStopRequested;
  // Runs to its end without returning to the event loop, so no timer or queued signal of this
  // program is handled meanwhile. The coordination profile comes from the stored preferences, as
  // in _coordinate(), so both commands judge by the same rules.
  const PlanResult result = FrequencyPlanner(CoordinationProfile::load(VySharedPreferences::shared())).plan(request);
  const QList<int>& planned = result.frequenciesKHz;
  if (result.tooLarge) co_return _fail(kCliError, QStringLiteral("the ranges are too wide to plan"));
  // Stopped by the operator: the best set so far is shown, marked, and nothing is tuned.
  const bool cutShort = result.cutShort || gCliStopRequested.load();

  // Stays empty unless the set is complete, was not cut short and --apply was given, so a partial
  // plan is never tuned. With retune = {0, 2} and planned = {500000, 501200}, the first scanned
  // channel gets 500.0 MHz and the third 501.2.
  QList<PlanAssignment> assignments;
  if (_options.apply && planned.size() == count && !cutShort)
    for (qsizetype i = 0; i < planned.size(); ++i)
      assignments << PlanAssignment{rackIds[targets.retune[i]], planned[i] / 1000.0};

  // Tuned first, printed after: the JSON is one object.
  QList<bool> confirmed;
  if (!assignments.isEmpty()) {
    FrequencyPlanUpload upload;
    // Ctrl-C ends the upload before the next receiver.
    QTimer poll;
    // The lambda refers to the local `upload`, which is declared before the timer and so destroyed
    // after it. With `this` as context, the connection also ends when the object does.
    connect(&poll, &QTimer::timeout, this, [this, &upload] {
      if (_interrupted()) upload.stop();
    });
    poll.start(100);
    co_await upload.upload(assignments);
    if (!alive) co_return kCliError;
    // The holders read the frequency back a moment after each write; that settles before the program ends.
    QDeadlineTimer settle(kSettleTimeoutMs);
    // One deadline of ten seconds serves all the channels together, not each of them. Its expiry
    // is no failure in itself; the read-back below decides what was tuned.
    for (const PlanAssignment& a : assignments) {
      while (!settle.hasExpired()) {
        // Looked up again in every round, because the entry may be gone after the sleep. A channel
        // without one has no writes to wait for.
        ProviderEntry<OrvikChannelNotifier>* entry = OrvikProviders::instance().getChannelProvider(a.id);
        if (!entry || entry->read().pendingWrites() == 0) break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (!alive) co_return kCliError;
      }
    }
    // Asks each receiver itself instead of trusting that the write arrived. Exactly one result is
    // added per assignment, in the same order, so the report can pair them by index; a channel
    // that is gone counts as not tuned.
    for (const PlanAssignment& a : assignments) {
      QPointer<OrvikChannel> ch = wireless().getChannel(a.id);
      bool read = false;
      if (ch) read = co_await ch->readFrequency();
      if (!alive) co_return kCliError;
      // Less than 12.5 kHz apart counts as taken, so a receiver that reports 606.130 for 606.125
      // passes and one that reports 606.150 does not. `ch` is tested again because it may have
      // vanished during the read.
      confirmed << (read && ch && std::abs(ch->frequency - a.frequency) < 0.0125);
    }
  }

  if (_json) {
    CliJsonObject json;
    json.addRaw(QStringLiteral("frequencies"), jsonMhzList(planned))
        .addRaw(QStringLiteral("fixed"), jsonMhzList(fixed))
        .addInt(QStringLiteral("requested"), count)
        .addBool(QStringLiteral("cutShort"), cutShort);
    // With a sweep the key is present even when its list is empty, which tells a fully measured
    // plan from one made without a sweep.
    if (!_options.avoidPath.isEmpty()) {
      QStringList pieces;
      for (const KHzRange& r : notJudged)
        pieces << CliJsonObject()
                      .addReal(QStringLiteral("from"), r.lo / 1000.0, 3)
                      .addReal(QStringLiteral("to"), r.hi / 1000.0, 3)
                      .toString();
      json.addRaw(QStringLiteral("notJudged"), cliJsonArray(pieces));
    }
    // Present only when an upload was attempted, so a missing key means that no receiver was
    // touched.
    if (!assignments.isEmpty()) {
      QStringList rows;
      for (qsizetype i = 0; i < assignments.size(); ++i) {
        CliJsonObject row;
        rows << addChannelKeys(row, assignments[i].id)
                    .addReal(QStringLiteral("frequency"), assignments[i].frequency, 3)
                    .addBool(QStringLiteral("tuned"), confirmed.value(i))
                    .toString();
      }
      json.addRaw(QStringLiteral("assignments"), cliJsonArray(rows));
    }
    _out << json.toString() << "\n";
  } else {
    _out << planned.size() << " of " << count << " frequencies in " << rangeList(ranges) << " MHz";
    if (!fixed.isEmpty()) _out << " beside " << mhzList(fixed);
    // "no more fit" is claimed only when the search reports its short result as optimal; a short
    // result without that proof gets no remark.
    _out << (cutShort ? " (cut short)" : result.optimal && planned.size() < count ? " (no more fit)" : "") << "\n";
    if (assignments.isEmpty()) {
      for (int f : planned) _out << mhzOfKHz(f) << "\n";
    } else {
      for (qsizetype i = 0; i < assignments.size(); ++i)
        _out << rack[targets.retune[i]].address << " -> " << mhzOfKHz(planned[i]) << " MHz  "
             << (confirmed.value(i) ? "tuned" : "NOT tuned") << "\n";
    }
  }
  _out.flush();

  // Tested first, because a cut search usually has too few frequencies as well, and the signal is
  // the real reason. A stop during the upload does not count here, since `cutShort` was settled
  // before it; it shows through `confirmed`.
  if (cutShort) {
    const int signal = gCliStopSignal.load();
    _fail(kCliError, QStringLiteral("the search was cut short by %1").arg(signal == SIGTERM ? "SIGTERM" : "SIGINT"));
    // The shell's convention for a program ended by a signal: 130 for SIGINT, 143 for SIGTERM.
    co_return 128 + (signal == SIGTERM ? SIGTERM : SIGINT);
  }
  // "nothing was tuned" holds here because assignments are made only from a complete set.
  if (planned.size() < count)
    co_return _fail(kCliError, QStringLiteral("only %1 of %2 frequencies fit%3")
                                   .arg(planned.size())
                                   .arg(count)
                                   .arg(_options.apply ? QStringLiteral("; nothing was tuned") : QString()));
  // Without an upload `confirmed` is empty, the count is zero and the command succeeds.
  if (std::count(confirmed.cbegin(), confirmed.cend(), false) > 0)
    co_return _fail(kCliError, QStringLiteral("%1 of %2 channels did not take their frequency")
                                   .arg(std::count(confirmed.cbegin(), confirmed.cend(), false))
                                   .arg(confirmed.size()));
  co_return kCliSuccess;
}
