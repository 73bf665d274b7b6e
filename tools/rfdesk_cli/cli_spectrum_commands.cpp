/*
 * Carries out the measuring commands on one receiver: run checks the address and the needed
 * options, then hands over to _sweep, _analyze (which also serves upload) or _rfmon. All three
 * depend on _findChannel, which leaves the channel in _channel and the exit code for a failed
 * search in _findCode; sweep and analyze reach it through _spectrumHolder, which also reads the
 * band. Notifiers do the measuring, and their state is read once the awaited run ends. Results go
 * to _out, progress to _err. Objects are checked again after a co_await because they may have been
 * destroyed meanwhile.
 */
#include "cli_spectrum_commands.h"

#include "cli_json.h"
#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/freq_monitor_notifier.h"
#include "providers/freq_spectrum_notifier.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/spectrum_csv.h"
#include "rfdesk_cli.h"

#include <QCommandLineParser>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Calls `check` every 100 ms while it lives; the commands use it to turn Ctrl-C into a stop.
class Poll {
 public:
  // The owner is the connection's context, so the check is no longer called once the owner is
  // gone. The commands keep a Poll as a local variable: it goes on ticking while they are
  // suspended in a co_await and ends when they return.
  Poll(QObject* owner, std::function<void()> check) : _timer(owner) {
    QObject::connect(&_timer, &QTimer::timeout, owner, std::move(check));
    _timer.start(100);
  }

 private:
  QTimer _timer;
};

// Limits the text listing of a sweep; the JSON output lists every peak.
constexpr int kPeaksShown = 20;
}  // namespace

// ---- options --------------------------------------------------------------------------------------------------

void addCliSpectrumOptions(QCommandLineParser& parser) {
  // --seconds and --group are read by readCliSpectrumOptions but not added here, so the parser
  // must get them from elsewhere. --unit is added here and must not be added a second time for
  // plan.
  parser.addOptions({
      {QStringLiteral("step"), QStringLiteral("sweep: step in kHz, 25, 50, 100 or 125 (default 25)."),
       QStringLiteral("kHz")},
      {QStringLiteral("continuous"), QStringLiteral("sweep: pass after pass until --seconds have gone.")},
      {QStringLiteral("csv"), QStringLiteral("sweep, rfmon: also write the measurements to this file."),
       QStringLiteral("file")},
      {QStringLiteral("unit"), QStringLiteral("sweep --csv, plan --avoid/--above: dbm (default) or dbuv."),
       QStringLiteral("unit")},
  });
}

bool readCliSpectrumOptions(const QCommandLineParser& parser, CliSpectrumOptions* options, QString* error) {
  auto isSet = [&parser](const char* key) { return parser.isSet(QLatin1String(key)); };
  auto value = [&parser](const char* key) { return parser.value(QLatin1String(key)); };
  if (isSet("step")) {
    bool ok = false;
    options->stepKHz = value("step").toInt(&ok);
    // The ok flag catches text that is no number; the list then limits the step to the four sizes
    // the sweep accepts.
    if (!ok || !QList<int>{25, 50, 100, 125}.contains(options->stepKHz)) {
      *error = QStringLiteral("--step wants 25, 50, 100 or 125");
      return false;
    }
  }
  options->continuous = isSet("continuous");
  if (isSet("seconds")) {
    bool ok = false;
    const double s = value("seconds").toDouble(&ok);
    // Written as !(s > 0) so that "nan", which compares false with everything, is refused too. The
    // upper limit of a day also keeps the later conversion to milliseconds inside an int: 86400 s
    // gives 86400000.
    if (!ok || !(s > 0) || s > 24 * 3600) {
      *error = QStringLiteral("--seconds wants a number of seconds above 0");
      return false;
    }
    options->seconds = s;
  }
  if (isSet("csv")) {
    options->csvPath = value("csv");
    if (options->csvPath.isEmpty()) {
      *error = QStringLiteral("--csv wants a file name");
      return false;
    }
  }
  if (isSet("unit")) {
    const QString unit = value("unit").toLower();
    if (unit != QLatin1String("dbm") && unit != QLatin1String("dbuv")) {
      *error = QStringLiteral("--unit wants dbm or dbuv");
      return false;
    }
    options->dBuV = unit == QLatin1String("dbuv");
  }
  if (isSet("group")) {
    bool ok = false;
    const int g = value("group").toInt(&ok);
    // A malformed value leaves the group unset, so analyze and upload still stop in run with their
    // own message.
    if (ok) options->group = g;  // the channel commands report a malformed --group
  }
  return true;
}

// ---- dispatch -------------------------------------------------------------------------------------------------

bool CliSpectrumCommands::handles(const QString& command) {
  return command == QLatin1String("sweep") || command == QLatin1String("analyze") ||
         command == QLatin1String("upload") || command == QLatin1String("rfmon");
}

QString CliSpectrumCommands::usage() {
  return QStringLiteral(
      "sweep ADDR [--step 25|50|100|125] [--continuous --seconds S] [--csv FILE [--unit dbm|dbuv]] [--json] | "
      "analyze ADDR --group G [--json] | upload ADDR --group G [--json] | rfmon ADDR --seconds S [--csv FILE] "
      "[--json]");
}

CliSpectrumCommands::CliSpectrumCommands(QTextStream& out, QTextStream& err, bool json, CliSpectrumOptions options,
                                         std::function<bool()> interrupted, QObject* parent)
    : CliCommandGroup(out, err, json, std::move(interrupted), parent), _options(std::move(options)) {}

// Resets the progress state before the base class prints the reason, so a command that fails
// halfway does not leave its last percentage behind for the next progress report.
int CliSpectrumCommands::_fail(int code, const QString& reason) {
  _endProgress();
  return CliCommandGroup::_fail(code, reason);
}

// Gives the exit code after a failed search. An interrupted search says nothing about whether a
// receiver is there, so it counts as a plain error and not as "no receiver".
int CliSpectrumCommands::_notFound() const { return _interrupted() ? kCliError : _findCode; }

// The arguments are taken by value because a coroutine keeps its parameters in its own frame;
// references could dangle once the caller's temporaries are gone and the command resumes.
QCoro::Task<int> CliSpectrumCommands::run(QString command, QStringList arguments) {
  const std::optional<ChannelRef> ref = arguments.size() == 1 ? parseChannel(arguments.first()) : std::nullopt;
  if (!ref) co_return _fail(kCliError, QStringLiteral("usage: rfdesk-cli [--port PATH]... ") + usage());
  if (command == QLatin1String("sweep")) {
    // A continuous sweep has no end of its own, so it is refused without a time limit. This check
    // also makes it valid for _sweep to dereference seconds when continuous is set.
    if (_options.continuous && !_options.seconds)
      co_return _fail(kCliError, QStringLiteral("--continuous wants --seconds"));
    co_return co_await _sweep(*ref);
  }
  if (command == QLatin1String("rfmon")) {
    if (!_options.seconds) co_return _fail(kCliError, QStringLiteral("rfmon wants --seconds"));
    co_return co_await _rfmon(*ref);
  }
  // What is left is analyze or upload. Both need a group, and _analyze dereferences it without a
  // check of its own.
  if (!_options.group || *_options.group < 1)
    co_return _fail(kCliError, command + QStringLiteral(" wants --group G (1 or more)"));
  co_return co_await _analyze(*ref, command == QLatin1String("upload"));
}

void CliSpectrumCommands::_progress(const QString& what, double share) {
  const int percent = std::clamp(int(share * 100), 0, 100);
  // Prints once per step of five percent: 7 and 9 both fall in step 1, and 10 opens step 2. The
  // test for a negative last value is needed because -1 / 5 is 0 in C++, which would swallow a
  // first report of 0 to 4 percent. A fall back to a lower step also prints, so a new pass of a
  // continuous sweep shows up again.
  if (percent / 5 == _lastPercent / 5 && _lastPercent >= 0) return;
  _lastPercent = percent;
  _err << what << " " << percent << " %\n";
  _err.flush();
}

// Back to -1, which makes the next call of _progress print whatever its percentage is.
void CliSpectrumCommands::_endProgress() { _lastPercent = -1; }

bool CliSpectrumCommands::_writeFile(const QString& path, const QString& text) {
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // an existing file as it was. The steps are chained with ||, so the first one that fails stops
  // the rest and supplies the error text.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    _fail(kCliError, QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString()));
    return false;
  }
  return true;
}

// Scans, then resolves the reference to a channel. On success _channel is set and the callers work
// with that, not with the reference. On failure the reason has been printed, unless the user
// interrupted or this object is gone.
QCoro::Task<bool> CliSpectrumCommands::_findChannel(ChannelRef ref, bool wholeLink) {
  const QPointer<CliSpectrumCommands> alive(this);
  QList<int> addresses;
  addresses << ref.address;
  // A single address is quick to scan and enough for measuring. Upload asks for the whole link,
  // because the free channels are handed out to other receivers as well, and these must be known
  // first.
  if (wholeLink)
    co_await wireless().startScanChannel();
  else
    co_await wireless().startScanAddresses(addresses);
  if (!alive) co_return false;
  QString error;
  const std::optional<ChannelId> id = resolveChannel(ref, &error);
  // Set before the channel lookup, so it already fits the failure that may follow: a reference
  // that resolves but has no channel means nobody answered, while one that does not resolve is a
  // plain error with the text from resolveChannel.
  _findCode = id ? kCliNoReceiver : kCliError;
  if (id && wireless().getChannel(*id)) {
    _channel = *id;
    co_return true;
  }
  if (!_interrupted())
    _fail(_findCode, id ? QStringLiteral("no receiver answered at address ") + channelText(*id) : error);
  co_return false;
}

// Prepares a channel for spectrum work and returns its notifier, or null when any step failed.
// Callers test their own alive pointer before the result, since null is also what comes back when
// this object was destroyed, and then no member may be touched.
QCoro::Task<OrvikChannelNotifier*> CliSpectrumCommands::_spectrumHolder(ChannelRef ref, bool wholeLink) {
  const QPointer<CliSpectrumCommands> alive(this);
  const bool found = co_await _findChannel(ref, wholeLink);
  if (!alive || !found) co_return nullptr;
  ProviderEntry<OrvikChannelNotifier>* entry = providers().getChannelProvider(_channel);
  if (!entry) {
    // _findChannel left the code for "no receiver" here, but the receiver did answer, so the code
    // is changed to a plain error before the caller asks _notFound for it.
    _findCode = kCliError;
    _fail(kCliError, QStringLiteral("the channel went away"));
    co_return nullptr;
  }
  // Kept in a QPointer because the notifier can be deleted during the two waits below; the pointer
  // then turns null instead of dangling.
  QPointer<OrvikChannelNotifier> holder = &entry->read();
  // What the spectrum tab reads when it binds: band, tuning and squelch.
  co_await holder->initForSpectrumHome();
  if (!alive || !holder) co_return nullptr;
  // A band that was not read shows up as a minimum of zero or less, or as a maximum not above the
  // minimum. Going on would sweep an empty range.
  if (holder->minFrequency <= 0 || holder->maxFrequency <= holder->minFrequency) {
    _findCode = kCliError;
    _fail(kCliError, QStringLiteral("could not read the band of ") + channelText(_channel));
    co_return nullptr;
  }
  // Must be done before the callers take the spectrum notifier: _sweep reads its start and end
  // frequency right away.
  co_await providers().getSpectrumProvider(_channel).read().initWithAddress(_channel.address);
  if (!alive || !holder) co_return nullptr;
  co_return holder.data();
}

// ---- sweep ----------------------------------------------------------------------------------------------------

QCoro::Task<int> CliSpectrumCommands::_sweep(ChannelRef ref) {
  const QPointer<CliSpectrumCommands> alive(this);
  QPointer<OrvikChannelNotifier> holder = co_await _spectrumHolder(ref, false);
  if (!alive) co_return kCliError;
  if (!holder) co_return _notFound();
  FreqSpectrumNotifier& spectrum = providers().getSpectrumProvider(_channel).read();
  // The lambdas below hold this guarded pointer and not the reference, since they may fire after
  // the notifier is gone.
  const QPointer<FreqSpectrumNotifier> s(&spectrum);

  // The band is copied before the run, so the progress share and the printed limits rest on the
  // same two numbers. With a band of 470 to 570 MHz, a point at 495 MHz reports 25 percent.
  const double lo = spectrum.startFrequency, hi = spectrum.endFrequency;
  const QMetaObject::Connection shown = connect(&spectrum, &FreqSpectrumNotifier::changed, this, [this, s, lo, hi] {
    // The run's first notification comes before any point.
    if (s && s->chartState == SpectrumChartState::running && hi > lo && s->selectedFrequency >= lo)
      _progress(QStringLiteral("sweep %1").arg(mhz(s->selectedFrequency)), (s->selectedFrequency - lo) / (hi - lo));
  });
  QTimer stopAfter;
  stopAfter.setSingleShot(true);
  connect(&stopAfter, &QTimer::timeout, this, [s, holder] {
    if (s) s->stopSpectrum(holder);
  });
  // The timer is started only for a continuous run; a single pass ends by itself at the end of the
  // band and takes no notice of --seconds.
  if (_options.continuous) stopAfter.start(int(*_options.seconds * 1000));
  // The run is suspended in the co_await below while this check is called from the event loop, so
  // Ctrl-C can ask the notifier to stop and the command still prints what was measured.
  Poll poll(this, [this, s, holder] {
    if (_interrupted() && s) s->stopSpectrum(holder);
  });

  co_await spectrum.runSpectrum(holder, _options.continuous, _options.stepKHz);
  if (!alive || !s) co_return kCliError;
  // Disconnected before the progress is reset; a later change of the notifier would otherwise
  // print progress among the results.
  disconnect(shown);
  _endProgress();

  // Only the frequencies a step landed on were measured; a coarse step's staircase fill is for the chart.
  const QList<SpectrumSpot> measured = SpectrumCsv::measuredSpots(s->spotList);
  const int steps = SpectrumGrid::sweepSteps(s->spotList, _options.stepKHz);
  const int missing = SpectrumGrid::missingSteps(s->spotList, _options.stepKHz);
  const QList<SpectrumGap> gaps = SpectrumGrid::gaps(s->spotList);
  const QString silent = s->silenceText();
  // Ends before the CSV is written, so a sweep that measured nothing leaves an older file alone.
  // After Ctrl-C the command goes on and reports whatever there is, even if that is nothing.
  if (measured.isEmpty() && !_interrupted())
    co_return _fail(kCliError, silent.isEmpty()
                                   ? QStringLiteral("no frequency of %1-%2 MHz could be measured").arg(mhz(lo), mhz(hi))
                                   : silent);
  if (!_options.csvPath.isEmpty()) {
    const QString csv = SpectrumCsv::format(measured, _options.dBuV ? SpectrumCsv::Unit::dBuV : SpectrumCsv::Unit::dBm);
    if (!_writeFile(_options.csvPath, csv)) co_return kCliError;
  }

  // The list holds indexes into spotList, not into measured, which has fewer entries when the step
  // is coarse. It is copied so that the notifier's own order stays unchanged.
  QList<int> peaks = s->peakIndexList;
  std::reverse(peaks.begin(), peaks.end());  // highest first
  if (_json) {
    QStringList peakJson;
    for (int index : peaks) {
      const SpectrumSpot& spot = s->spotList.at(index);
      peakJson << CliJsonObject()
                      .addReal(QStringLiteral("frequency"), spot.frequency, 3)
                      .addReal(QStringLiteral("dBuV"), spot.level, 2)
                      .addReal(QStringLiteral("dBm"), SpectrumCsv::toDbm(spot.level), 2)
                      .toString();
    }
    QStringList gapJson;
    for (const SpectrumGap& g : gaps)
      gapJson << CliJsonObject()
                     .addReal(QStringLiteral("from"), g.from, 3)
                     .addReal(QStringLiteral("to"), g.to, 3)
                     .toString();
    CliJsonObject json;
    addChannelKeys(json, _channel)
        .addReal(QStringLiteral("startFrequency"), lo, 3)
        .addReal(QStringLiteral("endFrequency"), hi, 3)
        .addInt(QStringLiteral("stepKHz"), _options.stepKHz)
        .addInt(QStringLiteral("measured"), int(measured.size()))
        .addInt(QStringLiteral("notMeasured"), missing)
        .addRaw(QStringLiteral("gaps"), cliJsonArray(gapJson));
    // This key is present only when the receiver fell silent during the sweep, so a script has to
    // allow for its absence.
    if (s->silentFrom) json.addReal(QStringLiteral("stoppedAnsweringAt"), *s->silentFrom, 3);
    _out << json.addInt(QStringLiteral("seconds"), s->elapsedSeconds)
                .addRaw(QStringLiteral("peaks"), cliJsonArray(peakJson))
                .toString()
         << "\n";
  } else {
    _out << "band " << mhz(lo) << " - " << mhz(hi) << " MHz, step " << _options.stepKHz << " kHz, " << measured.size()
         << " frequencies measured in " << s->elapsedSeconds << " s\n";
    // The count is of sweep steps, not of spots in the chart, so it matches the step size the user
    // chose.
    if (missing > 0) _out << missing << " of " << steps << " frequencies " << SpectrumGrid::gapText(gaps) << "\n";
    _out << peaks.size() << " peaks"
         << (peaks.size() > kPeaksShown ? QStringLiteral(", the %1 highest:").arg(kPeaksShown) : QStringLiteral(":"))
         << "\n";
    for (qsizetype i = 0; i < std::min<qsizetype>(peaks.size(), kPeaksShown); ++i) {
      const SpectrumSpot& spot = s->spotList.at(peaks[i]);
      _out << mhz(spot.frequency) << " MHz  " << QString::number(spot.level, 'f', 1) << " dBuV  "
           << QString::number(SpectrumCsv::toDbm(spot.level), 'f', 1) << " dBm\n";
    }
  }
  _out.flush();
  // A sweep with holes is no result to plan on: the reason is the last line, the exit status says so. A line that
  // went is reported as such when the command ends (its error may still be on its way).
  const OrvikLine* line = wireless().line(_channel.line);
  const OrvikConnectSerial* link = line ? line->link() : nullptr;
  // After Ctrl-C holes are expected and are not treated as a failure. Without a link that can
  // send, these messages are left out too.
  if (!_interrupted() && link && link->canSend()) {
    // Silence is tested before the plain count of missing steps because it explains the holes;
    // only one reason is given.
    if (!silent.isEmpty()) co_return _fail(kCliError, silent);
    if (missing > 0)
      co_return _fail(kCliError, QStringLiteral("%1 of %2 frequencies not measured").arg(missing).arg(steps));
  }
  co_return kCliSuccess;
}

// ---- analyze and upload ---------------------------------------------------------------------------------------

QCoro::Task<int> CliSpectrumCommands::_analyze(ChannelRef ref, bool upload) {
  const QPointer<CliSpectrumCommands> alive(this);
  // The upload flag doubles as the request to scan the whole link.
  QPointer<OrvikChannelNotifier> holder = co_await _spectrumHolder(ref, upload);
  if (!alive) co_return kCliError;
  if (!holder) co_return _notFound();
  FreqSpectrumNotifier& spectrum = providers().getSpectrumProvider(_channel).read();
  const QPointer<FreqSpectrumNotifier> s(&spectrum);
  const int group = *_options.group;

  // Selecting the group has to come first, as the channel count tested next belongs to the
  // selected group. A count of zero stops the command before any measuring.
  co_await spectrum.setAnalysisGroup(group);
  if (!alive || !s || !holder) co_return kCliError;
  if (s->analysisChannelCount <= 0)
    co_return _fail(kCliError, QStringLiteral("%1 has no channels in group %2").arg(channelText(_channel)).arg(group));

  // One connection serves both phases: the analysis reports channels done out of the total, so 8
  // of 32 gives 25 percent, and the upload reports its own share. The first test guards against a
  // notifier that is gone.
  const QMetaObject::Connection shown = connect(&spectrum, &FreqSpectrumNotifier::changed, this, [this, s] {
    if (!s) return;
    if (s->analysisState == FreeChannelAnalysisState::analysing && s->analysisChannelCount > 0)
      _progress(QStringLiteral("analyse"), double(s->analyzedCount) / s->analysisChannelCount);
    else if (s->analysisState == FreeChannelAnalysisState::uploading)
      _progress(QStringLiteral("upload"), s->uploadProgress);
  });
  // Lives until the function returns, so it covers the analysis as well as the upload that may
  // follow.
  Poll poll(this, [this, s] {
    if (_interrupted() && s) s->stopUploadReport();
  });

  // The squelch level is copied before the analysis, and the threshold is derived from it.
  // Choosing channels for upload and printing verdicts both use this pair, so a squelch change in
  // between cannot make the output contradict the choice.
  const int sqLevel = holder->sqLevel;
  const double threshold = FreeChannelRule::threshold(sqLevel);
  co_await spectrum.analyzeFreeChannels(holder, gBusyAddressProvider());
  if (!alive || !s) co_return kCliError;
  _endProgress();
  // Without a report there is nothing to print or upload, and the code below dereferences it.
  if (!s->report) {
    disconnect(shown);
    co_return _fail(kCliError, QStringLiteral("the analysis did not run"));
  }

  // An interrupt during the analysis skips the upload, so no receiver is retuned, but the measured
  // channels are still printed.
  if (upload && !_interrupted()) {
    QList<AnalyzedChannelInfo> chosen;
    for (const AnalyzedChannelInfo& c : s->report->channels)
      if (FreeChannelRule::classify(c.strength, c.frequency, threshold, sqLevel) == FreeChannelRule::Verdict::free)
        chosen << c;
    // The upload takes the squelch level as it is now, or the earlier copy if the channel notifier
    // has gone, and never a negative one.
    co_await spectrum.uploadReport(chosen, std::max(0, holder ? holder->sqLevel : sqLevel));
    if (!alive || !s) co_return kCliError;
    _endProgress();
  }
  disconnect(shown);
  // Tested a second time because the report can be cleared while the upload is awaited. No
  // co_await follows, so the reference taken next stays valid through the printing.
  if (!s->report) co_return _fail(kCliError, QStringLiteral("the report was cleared"));
  const AnalysisReport& report = *s->report;

  // There is no default case, and a failed verdict leaves the switch to the return below it, so
  // every path yields a text.
  auto verdictText = [&](const AnalyzedChannelInfo& c) {
    switch (FreeChannelRule::classify(c.strength, c.frequency, threshold, sqLevel)) {
      case FreeChannelRule::Verdict::free: return QStringLiteral("free");
      case FreeChannelRule::Verdict::interfered: return QStringLiteral("interfered");
      case FreeChannelRule::Verdict::failed: break;
    }
    return QStringLiteral("failed");
  };
  const QString addr = channelText(_channel);
  // Why a free channel went to no receiver, and which receivers were left as they were (and why).
  const std::optional<FreeChannelUploadOutcome> outcome = s->lastUpload;
  // Returns an empty text when no upload took place or the channel did get a receiver; both
  // outputs take empty as "no reason to show".
  auto notHandedOut = [&](const AnalyzedChannelInfo& c) {
    if (!outcome || !c.assignedAddress.isNone()) return QString();
    return outcome->reasonForChannel(c.channel);
  };
  QList<std::pair<ChannelId, QString>> kept;
  if (upload && outcome)
    for (const ChannelId a : outcome->plan.keeping) kept.append({a, outcome->keptReason(a)});
  if (_json) {
    QStringList rows;
    for (const AnalyzedChannelInfo& c : report.channels) {
      CliJsonObject row;
      row.addInt(QStringLiteral("channel"), c.channel).addReal(QStringLiteral("frequency"), c.frequency, 3);
      // A strength at or above kFailedLevel marks a measurement that failed and is no real level,
      // so it is written as null here and as a dash in the text output.
      if (c.strength >= FreeChannelRule::kFailedLevel)
        row.addNull(QStringLiteral("dBuV"));
      else
        row.addReal(QStringLiteral("dBuV"), c.strength, 2);
      row.addString(QStringLiteral("verdict"), verdictText(c));
      // The two keys exist only for upload. There they are present in every row, with null where
      // they do not apply, so rows keep one shape.
      if (upload) {
        if (!c.assignedAddress.isNone())
          row.addString(QStringLiteral("assignedAddress"), channelText(c.assignedAddress));
        else
          row.addNull(QStringLiteral("assignedAddress"));
        const QString why = notHandedOut(c);
        if (why.isEmpty())
          row.addNull(QStringLiteral("reason"));
        else
          row.addString(QStringLiteral("reason"), why);
      }
      rows << row.toString();
    }
    QStringList keptJson;
    for (const auto& [who, why] : kept) {
      CliJsonObject keeping;
      keptJson << addChannelKeys(keeping, who).addString(QStringLiteral("reason"), why).toString();
    }
    CliJsonObject json;
    // keptTuning tells two cases apart: null means no upload was asked for, and an empty array
    // means an upload in which no receiver was listed as keeping its tuning.
    _out << addChannelKeys(json, _channel)
                .addInt(QStringLiteral("group"), report.group)
                .addInt(QStringLiteral("squelch"), sqLevel)
                .addReal(QStringLiteral("threshold"), threshold, 2)
                .addInt(QStringLiteral("free"), s->passCount)
                .addString(QStringLiteral("state"), analysisStateText(s->analysisState))
                .addRaw(QStringLiteral("channels"), cliJsonArray(rows))
                .addRaw(QStringLiteral("keptTuning"), upload ? cliJsonArray(keptJson) : QStringLiteral("null"))
                .toString()
         << "\n";
  } else {
    _out << addr << " group " << report.group << ": " << report.channels.size() << " of " << report.channelCount
         << " channels measured, " << s->passCount << " free below " << QString::number(threshold, 'f', 1)
         << " dBuV (squelch " << sqLevel << ")\n";
    for (const AnalyzedChannelInfo& c : report.channels) {
      // The level is padded to five characters and the dash for a failed one has the same width,
      // which keeps the columns in line.
      _out << OrvikHelper::toStringAddress(report.group) << ":" << OrvikHelper::toStringAddress(c.channel) << "  "
           << mhz(c.frequency) << " MHz  "
           << (c.strength >= FreeChannelRule::kFailedLevel ? QStringLiteral("    -")
                                                           : QString::number(c.strength, 'f', 1).rightJustified(5))
           << " dBuV  " << verdictText(c);
      if (upload && !c.assignedAddress.isNone()) _out << "  -> " << channelText(c.assignedAddress);
      if (upload)
        if (const QString why = notHandedOut(c); !why.isEmpty()) _out << "  not handed out: " << why;
      _out << "\n";
    }
    for (const auto& [who, why] : kept) _out << channelText(who) << " kept its tuning: " << why << "\n";
  }
  _out.flush();
  // Finding no free channel is a valid result and still ends in success; scripts can read the free
  // count and the state.
  co_return kCliSuccess;
}

// ---- rfmon ----------------------------------------------------------------------------------------------------

QCoro::Task<int> CliSpectrumCommands::_rfmon(ChannelRef ref) {
  const QPointer<CliSpectrumCommands> alive(this);
  // Level monitoring needs neither band nor tuning, so it uses _findChannel directly and skips the
  // preparation in _spectrumHolder.
  const bool found = co_await _findChannel(ref, false);
  if (!alive) co_return kCliError;
  if (!found) co_return _notFound();
  FreqMonitorNotifier& monitor = providers().getRfMonitorProvider(_channel).read();
  const QPointer<FreqMonitorNotifier> m(&monitor);
  co_await monitor.initWithAddress(_channel.address);
  if (!alive || !m) co_return kCliError;

  QTimer stopAfter;
  stopAfter.setSingleShot(true);
  connect(&stopAfter, &QTimer::timeout, this, [m] {
    if (m) m->stopSpectrum();
  });
  // run has already refused rfmon without --seconds, so the value is there. The timer starts
  // before the monitor does and therefore includes its start-up time.
  stopAfter.start(int(*_options.seconds * 1000));
  Poll poll(this, [this, m] {
    if (_interrupted() && m) m->stopSpectrum();
  });
  co_await monitor.runRfMonitor();
  if (!alive || !m) co_return kCliError;

  // These refer to the monitor's own lists. That holds because nothing is awaited from here on, so
  // the monitor gets no chance to change them.
  const QList<QPointF>& a = m->spotsA();
  const QList<QPointF>& b = m->spotsB();
  const bool two = m->showsTwoAntennas;
  if (!_options.csvPath.isEmpty()) {
    QString csv;
    for (qsizetype i = 0; i < a.size(); ++i) {
      // The time is written relative to the start of the run: a reading of 32.5 at 105.25 with a
      // start of 100 gives "5.250,32.5". Antenna B follows as a third column, matched by position;
      // a row past the end of its list has two columns.
      csv += QString::number(a[i].x() - m->startTime, 'f', 3) + u',' + QString::number(a[i].y(), 'f', 1);
      if (two && i < b.size()) csv += u',' + QString::number(b[i].y(), 'f', 1);
      csv += u'\n';
    }
    if (!_writeFile(_options.csvPath, csv)) co_return kCliError;
  }
  // Returns minimum, maximum and mean in that order, so levels of 20, 30 and 40 give 20, 40 and
  // 30. An empty list would leave the infinite starting values in place, which is why both callers
  // skip empty lists.
  auto summary = [](const QList<QPointF>& line) {
    double lo = INFINITY, hi = -INFINITY, sum = 0;
    for (const QPointF& p : line) {
      lo = std::min(lo, p.y());
      hi = std::max(hi, p.y());
      sum += p.y();
    }
    return std::array<double, 3>{lo, hi, line.isEmpty() ? 0 : sum / line.size()};
  };
  const QString addr = channelText(_channel);
  if (_json) {
    CliJsonObject json;
    addChannelKeys(json, _channel).addInt(QStringLiteral("readings"), int(a.size()));
    // The keys depend on the receiver: antennaA and antennaB with two antennas, otherwise a single
    // level. The list holds pointers to avoid copying the readings.
    const QList<std::pair<QString, const QList<QPointF>*>> lines =
        two ? QList<std::pair<QString, const QList<QPointF>*>>{{QStringLiteral("antennaA"), &a},
                                                               {QStringLiteral("antennaB"), &b}}
            : QList<std::pair<QString, const QList<QPointF>*>>{{QStringLiteral("level"), &a}};
    for (const auto& [key, line] : lines) {
      // A line without readings keeps its key with null, so the set of keys depends on the
      // antennas and not on luck.
      if (line->isEmpty()) {
        json.addNull(key);
        continue;
      }
      const auto [lo, hi, mean] = summary(*line);
      json.addRaw(key, CliJsonObject()
                           .addReal(QStringLiteral("min"), lo, 2)
                           .addReal(QStringLiteral("max"), hi, 2)
                           .addReal(QStringLiteral("mean"), mean, 2)
                           .toString());
    }
    _out << json.toString() << "\n";
  } else {
    _out << addr << "  " << a.size() << " readings over " << QString::number(m->lastTime - m->startTime, 'f', 1)
         << " s\n";
    auto print = [&](const char* name, const QList<QPointF>& line) {
      if (line.isEmpty()) return;
      const auto [lo, hi, mean] = summary(line);
      _out << name << "  min " << QString::number(lo, 'f', 1) << "  max " << QString::number(hi, 'f', 1) << "  mean "
           << QString::number(mean, 'f', 1) << " dBuV\n";
    };
    if (two) {
      print("antenna A", a);
      print("antenna B", b);
    } else {
      // The name is filled up to the length of "antenna A", so the columns start at the same place
      // in both layouts.
      print("RF       ", a);
    }
  }
  _out.flush();
  // Comes after the output, so even a run without readings prints its summary first. The first
  // list decides, since it is filled in both layouts.
  if (a.isEmpty()) co_return _fail(kCliError, QStringLiteral("no level reading succeeded"));
  co_return kCliSuccess;
}
