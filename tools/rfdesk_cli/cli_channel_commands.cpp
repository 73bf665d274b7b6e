/*
 * Drives receiver channels from the command line: watching levels, changing settings, flashing a
 * receiver for location and pairing a transmitter. Options are registered on the parser, read and
 * checked for form into a CliChannelOptions, and then held by a CliChannelCommands whose run()
 * parses the addresses and starts one coroutine per command. Those coroutines first scan for the
 * addresses through _find, then work through the channel's notifier, and report by output plus an
 * exit code. The notifiers come from application-wide providers and can vanish during a co_await,
 * as can the command object itself, so QPointer guards are tested after a wait before members are
 * touched again. Failures to find a channel leave their code in _findCode, which _notFound turns
 * into the exit code.
 */
#include "cli_channel_commands.h"

#include "cli_json.h"
#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "providers/global_provider.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "rfdesk_cli.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>

#include <chrono>
#include <cmath>
#include <memory>

namespace {
// The limit is also written out as 6 in the help text of --name and in its error message, so the
// three have to change together.
constexpr int kMaxNameLength = 6;

// Built outside the coroutines: gcc 12 cannot keep a braced list in a coroutine frame.
QList<ChannelRef> only(ChannelRef ref) { return QList<ChannelRef>{ref}; }

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// Gives the same words that --antenna accepts, so printed output can be fed back as an option
// value.
QString antennaText(OrvikAntenna antenna) {
  switch (antenna) {
    case OrvikAntenna::a: return QStringLiteral("a");
    case OrvikAntenna::b: return QStringLiteral("b");
    // The phase value leaves the switch for the return below, which also covers a value outside
    // the enumeration. There is no default label, so a compiler can warn when an enumerator is
    // added but not handled.
    case OrvikAntenna::phase: break;
  }
  return QStringLiteral("diversity");
}

// Matches the exact lower-case words; "On", "1" or an empty text give nullopt, which the caller
// turns into an error message.
std::optional<bool> parseOnOff(const QString& text) {
  if (text == QLatin1String("on")) return true;
  if (text == QLatin1String("off")) return false;
  return std::nullopt;
}

// Accepts a decimal int with an optional sign. "2.5", an empty text or a number too large for int
// give nullopt, while "-3" passes, since ranges are checked later in _set.
std::optional<int> parseWhole(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}
}  // namespace

// ---- options --------------------------------------------------------------------------------------------------

void addCliChannelOptions(QCommandLineParser& parser) {
  // Each of these takes a value, as the third argument names one. The parser knows nothing of
  // commands, so the help texts say which command an option belongs to.
  parser.addOptions({
      {QStringLiteral("seconds"), QStringLiteral("monitor: how long to watch (default 10)."), QStringLiteral("s")},
      {QStringLiteral("frequency"), QStringLiteral("set: tune to this frequency."), QStringLiteral("MHz")},
      {QStringLiteral("group"), QStringLiteral("set: preset group (with --channel)."), QStringLiteral("g")},
      {QStringLiteral("channel"), QStringLiteral("set: preset channel (with --group)."), QStringLiteral("c")},
      {QStringLiteral("squelch"), QStringLiteral("set: squelch level 0 to 5."), QStringLiteral("level")},
      {QStringLiteral("mute"), QStringLiteral("set: audio mute."), QStringLiteral("on|off")},
      {QStringLiteral("name"), QStringLiteral("set: channel name, up to 6 characters."), QStringLiteral("text")},
      {QStringLiteral("antenna"), QStringLiteral("set: antenna."), QStringLiteral("a|b|diversity")},
      {QStringLiteral("encryption"), QStringLiteral("set: audio encryption."), QStringLiteral("on|off")},
      {QStringLiteral("eq"), QStringLiteral("set: equaliser setting."), QStringLiteral("n")},
  });
}

// Checks the form of each option by itself and stops at the first bad one, with its message in
// error; options read before that stay stored. Rules that span several options or depend on the
// receiver are left to _set.
bool readCliChannelOptions(const QCommandLineParser& parser, CliChannelOptions* options, QString* error) {
  auto value = [&parser](const char* key) { return parser.value(QLatin1String(key)); };
  auto isSet = [&parser](const char* key) { return parser.isSet(QLatin1String(key)); };
  auto whole = [&](const char* key, std::optional<int>* into) {
    // An option that was not given counts as success and leaves its optional empty, which is how
    // _set later tells "not asked for" from a value such as 0.
    if (!isSet(key)) return true;
    *into = parseWhole(value(key));
    if (!*into) *error = QStringLiteral("--%1 wants a whole number").arg(QLatin1String(key));
    return into->has_value();
  };
  auto onOffOption = [&](const char* key, std::optional<bool>* into) {
    if (!isSet(key)) return true;
    *into = parseOnOff(value(key));
    if (!*into) *error = QStringLiteral("--%1 wants on or off").arg(QLatin1String(key));
    return into->has_value();
  };

  // Without --seconds the default already held in the struct stays in place.
  if (isSet("seconds")) {
    bool ok = false;
    options->seconds = value("seconds").toDouble(&ok);
    if (!ok || !(options->seconds > 0) || options->seconds > 24 * 3600) {
      *error = QStringLiteral("--seconds wants a number of seconds above 0");
      return false;
    }
  }
  if (isSet("frequency")) {
    bool ok = false;
    const double f = value("frequency").toDouble(&ok);
    if (!ok || !std::isfinite(f)) {
      *error = QStringLiteral("--frequency wants a frequency in MHz");
      return false;
    }
    options->frequency = f;
  }
  // The chain short-circuits, so the message in error belongs to the first option that failed and
  // is not overwritten by a later one.
  if (!whole("group", &options->group) || !whole("channel", &options->channel) ||
      !whole("squelch", &options->squelch) || !whole("eq", &options->eq) || !onOffOption("mute", &options->mute) ||
      !onOffOption("encryption", &options->encryption))
    return false;
  if (isSet("antenna")) {
    const QString text = value("antenna");
    if (text == QLatin1String("a"))
      options->antenna = OrvikAntenna::a;
    else if (text == QLatin1String("b"))
      options->antenna = OrvikAntenna::b;
    else if (text == QLatin1String("diversity"))
      options->antenna = OrvikAntenna::phase;
    else {
      *error = QStringLiteral("--antenna wants a, b or diversity");
      return false;
    }
  }
  if (isSet("name")) {
    const QString text = value("name");
    // The receiver's display takes six plain characters.
    bool plain = !text.isEmpty() && text.size() <= kMaxNameLength;
    // Allows 0x20 to 0x7E, space to tilde, which shuts out control characters and anything beyond
    // ASCII. "Mic 12" has six characters and passes; "Mic 123" has seven and was already refused
    // by the length test.
    for (const QChar c : text) plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (!plain) {
      *error = QStringLiteral("--name wants 1 to 6 plain ASCII characters");
      return false;
    }
    options->name = text;
  }
  return true;
}

// ---- commands -------------------------------------------------------------------------------------------------

bool CliChannelCommands::handles(const QString& command) {
  // These names must match the ones run() dispatches on; a name accepted here but not there would
  // end in the usage message.
  return command == QLatin1String("monitor") || command == QLatin1String("set") ||
         command == QLatin1String("identify") || command == QLatin1String("pair");
}

QString CliChannelCommands::usage() {
  return QStringLiteral(
      "monitor ADDR... [--seconds S] [--json] | set ADDR [--frequency MHZ] [--group G --channel C] [--squelch L] "
      "[--mute on|off] [--name TEXT] [--antenna a|b|diversity] [--encryption on|off] [--eq N] [--json] | "
      "identify ADDR | pair ADDR");
}

CliChannelCommands::CliChannelCommands(QTextStream& out, QTextStream& err, bool json, CliChannelOptions options,
                                       std::function<bool()> interrupted, QObject* parent)
    : CliCommandGroup(out, err, json, std::move(interrupted), parent), _options(std::move(options)) {}

// Called when _find returned an empty list. After an interrupt the result is the general error,
// whatever _findCode holds, because a scan that was cut short proves nothing about a missing
// receiver.
int CliChannelCommands::_notFound() const { return _interrupted() ? kCliError : _findCode; }

// The command and arguments are taken by value because a coroutine can outlive the caller's
// strings. Monitor takes one or more addresses and the other commands exactly one; any other
// count, such as "set" with two addresses, falls through to the usage error.
QCoro::Task<int> CliChannelCommands::run(QString command, QStringList arguments) {
  QList<ChannelRef> refs;
  QString error;
  if (!parseChannelList(arguments, &refs, &error)) co_return _fail(kCliError, error);
  const bool one = refs.size() == 1;
  if (command == QLatin1String("monitor") && !refs.isEmpty()) co_return co_await _monitor(refs);
  if (command == QLatin1String("set") && one) co_return co_await _set(refs.first());
  if (command == QLatin1String("identify") && one) co_return co_await _identify(refs.first());
  if (command == QLatin1String("pair") && one) co_return co_await _pair(refs.first());
  co_return _fail(kCliError, QStringLiteral("usage: rfdesk-cli [--port PATH]... ") + usage());
}

QCoro::Task<> CliChannelCommands::_sleep(int ms) { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }

// Scans the wanted addresses and returns the channels without duplicates, in the order given. The
// result is all or nothing: one unresolved or silent channel gives an empty list, with the message
// already printed and the reason in _findCode.
QCoro::Task<QList<ChannelId>> CliChannelCommands::_find(QList<ChannelRef> refs) {
  const QPointer<CliChannelCommands> alive(this);
  co_await wireless().startScanAddresses(addressesOf(refs));
  if (!alive) co_return QList<ChannelId>();
  QList<ChannelId> ids;
  QStringList missing;
  for (const ChannelRef& ref : refs) {
    QString error;
    // Resolved only after the scan has finished. A reference that cannot be resolved ends the
    // search at once, whereas silent addresses are collected so that one message can name them
    // together.
    const std::optional<ChannelId> id = resolveChannel(ref, &error);
    if (!id) {
      _findCode = kCliError;
      // After an interrupt no message is printed, since the failure may come from the interruption
      // itself.
      if (!_interrupted()) _fail(kCliError, error);
      co_return QList<ChannelId>();
    }
    if (!wireless().getChannel(*id)) missing << channelText(*id);
    if (!ids.contains(*id)) ids << *id;
  }
  if (missing.isEmpty()) co_return ids;
  _findCode = kCliNoReceiver;
  if (!_interrupted())
    _fail(kCliNoReceiver, QStringLiteral("no receiver answered at address ") + missing.join(QStringLiteral(", ")));
  co_return QList<ChannelId>();
}

// Returns the channel's notifier after it has gone through the reads of the control dialog, so
// that _set can check against the reported band and limits and _pair has the flags and frequency.
// Gives nullptr if there is no provider entry or if something went away during a wait; callers
// must test for that.
QCoro::Task<OrvikChannelNotifier*> CliChannelCommands::_controlHolder(ChannelId id) {
  const QPointer<CliChannelCommands> alive(this);
  ProviderEntry<OrvikChannelNotifier>* entry = providers().getChannelProvider(id);
  if (!entry) co_return nullptr;
  // A QPointer, because the provider's notifier may be deleted during the waits below; it then
  // turns null instead of dangling.
  QPointer<OrvikChannelNotifier> holder = &entry->read();
  // The dialog's reads come with its polling; only the reads are wanted here.
  co_await holder->startMonitoring(kControlDialogRequester);
  if (!alive || !holder) co_return nullptr;
  // Balances the start above under the same requester, so that this holder does not keep polling
  // on behalf of a dialog that does not exist.
  holder->stopMonitoring(kControlDialogRequester);
  // The dialog asks for the group's channel count 100 ms later; the program must not end with that on the line.
  co_await _sleep(150);
  if (!alive || !holder) co_return nullptr;
  const QPointer<OrvikChannel> ch = holder->channelRef;
  // Awaited here so that the count for the current group has been dealt with before the caller
  // sends its own commands.
  if (ch) co_await ch->getMaxChannel(holder->group, false);
  if (!alive || !holder) co_return nullptr;
  co_return holder.data();
}

// ---- monitor --------------------------------------------------------------------------------------------------

void CliChannelCommands::_printLevels(ChannelId id, const OrvikChannelNotifier& h) {
  // Taken once, so both output forms show the moment of printing, in local time; it is not a time
  // reported by the receiver.
  const QDateTime now = QDateTime::currentDateTime();
  if (_json) {
    CliJsonObject json;
    json.addString(QStringLiteral("time"), now.toString(Qt::ISODateWithMs));
    addChannelKeys(json, id);
    // Offline, the levels are what the last reading left, if any: not a reading.
    if (!h.isOffline)
      json.addReal(QStringLiteral("dBuVA"), h.dBuVA, 2)
          .addReal(QStringLiteral("dBuVB"), h.dBuVB, 2)
          .addInt(QStringLiteral("afLevel"), h.afLevel)
          .addInt(QStringLiteral("batteryLevel"), h.batteryLevel)
          .addString(QStringLiteral("antenna"), antennaText(h.antennaPhase));
    // Written in both states, so a reader of the JSON can tell an offline line from one that
    // carries levels.
    json.addBool(QStringLiteral("offline"), h.isOffline);
    _out << json.toString() << "\n";
  } else {
    _out << now.toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << channelText(id);
    if (h.isOffline) {
      _out << "  offline\n";
    } else {
      _out << "  RF A " << QString::number(h.dBuVA, 'f', 1) << " dBuV  B " << QString::number(h.dBuVB, 'f', 1)
           << " dBuV  AF " << h.afLevel << "  battery " << h.batteryLevel << "  antenna " << antennaText(h.antennaPhase)
           << "\n";
    }
  }
  // Flushed for each line so that a program reading through a pipe sees a change when it happens,
  // not when a buffer fills.
  _out.flush();
}

QCoro::Task<int> CliChannelCommands::_monitor(QList<ChannelRef> refs) {
  const QPointer<CliChannelCommands> alive(this);
  const QList<ChannelId> ids = co_await _find(refs);
  if (!alive) co_return kCliError;
  if (ids.isEmpty()) co_return _notFound();

  QHash<ChannelId, QString> shown;  // what was printed last, per channel
  // Receiver object for the connections below: deleting it cuts them all at once. It is declared
  // after shown, so on an early co_return it is destroyed first and no lambda is left holding a
  // reference to a dead hash.
  auto context = std::make_unique<QObject>();
  for (const ChannelId id : ids) {
    ProviderEntry<OrvikChannelNotifier>* entry = providers().getChannelProvider(id);
    if (!entry) continue;
    OrvikChannelNotifier* holder = &entry->read();
    connect(holder, &OrvikChannelNotifier::changed, context.get(), [this, holder, id, &shown] {
      // Nothing to show before the first reading; afterwards one line per change of what is shown.
      if (holder->adcReadingCount == 0 && !holder->isOffline) return;
      // Levels are compared at two decimals, so a move from 31.201 to 31.204 prints nothing, while
      // 31.20 to 31.21 prints a line. A value added to _printLevels has to be added here too, or a
      // change in it alone would go unreported.
      const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6")
                              .arg(holder->dBuVA, 0, 'f', 2)
                              .arg(holder->dBuVB, 0, 'f', 2)
                              .arg(holder->afLevel)
                              .arg(holder->batteryLevel)
                              .arg(int(holder->antennaPhase))
                              .arg(holder->isOffline);
      if (shown.value(id) == key) return;
      // Stored before printing, so a repeated signal with the same values is dropped by the test
      // above.
      shown.insert(id, key);
      _printLevels(id, *holder);
    });
    // Connected first and started second, so that a change signalled during the start is not
    // missed. The call is not awaited, which lets the loop go on to the next channel instead of
    // waiting for this one.
    holder->startMonitoring(kMonitorChannelWidgetRequester);
  }

  // Fractions count: --seconds 2.5 gives 2500 ms. The time starts here, after the scan, so a slow
  // search does not shorten the watch.
  QDeadlineTimer deadline(qint64(_options.seconds * 1000));
  while (!deadline.hasExpired() && !_interrupted()) {
    // Sleeps in slices of at most 100 ms so that Ctrl-C is noticed soon; with 30 ms left it sleeps
    // 30. The lower bound of 1 covers a deadline that passes between the loop test and this line.
    co_await _sleep(int(std::min<qint64>(100, std::max<qint64>(1, deadline.remainingTime()))));
    if (!alive) co_return kCliError;
  }
  // Disposing says "offline" a last time; that is not the receiver's state.
  context.reset();
  // Runs only after the connections are gone. Ending by Ctrl-C takes this path as well and counts
  // as success, since stopping early is a normal way to leave monitor.
  for (const ChannelId id : ids) providers().disposeChannelProvider(id);
  co_return kCliSuccess;
}

// ---- set ------------------------------------------------------------------------------------------------------

QCoro::Task<int> CliChannelCommands::_set(ChannelRef ref) {
  const QPointer<CliChannelCommands> alive(this);
  const CliChannelOptions& o = _options;
  // The checks up to the squelch range need no receiver, so they come before the scan and a
  // mistake in the options costs no waiting.
  if (!o.hasSettings()) co_return _fail(kCliError, QStringLiteral("set: nothing to set (see --help)"));
  if (o.group.has_value() != o.channel.has_value())
    co_return _fail(kCliError, QStringLiteral("set: --group and --channel go together"));
  if (o.frequency && o.group) co_return _fail(kCliError, QStringLiteral("set: give --frequency or --group/--channel"));
  if (o.squelch && (*o.squelch < 0 || *o.squelch > OrvikChannelNotifier::kMaxSqLevel))
    co_return _fail(kCliError, QStringLiteral("set: --squelch wants 0 to 5"));

  // Everything from here to the first write only reads. All checks against the receiver are done
  // before that write, so a request with one bad value does not leave the receiver half changed.
  const QList<ChannelId> ids = co_await _find(only(ref));
  if (!alive) co_return kCliError;
  if (ids.isEmpty()) co_return _notFound();
  QPointer<OrvikChannelNotifier> h = co_await _controlHolder(ids.first());
  if (!alive) co_return kCliError;
  if (!h || !h->channelRef) co_return _fail(kCliError, QStringLiteral("the channel went away"));
  QPointer<OrvikChannel> ch = h->channelRef;
  const QString addressText = channelText(ids.first());

  // Checked against what the receiver reported: the holder would wrap a frequency outside the band.
  if (o.frequency && (*o.frequency < h->minFrequency || *o.frequency > h->maxFrequency))
    co_return _fail(kCliError, QStringLiteral("%1 MHz is outside the band %2-%3 MHz of %4")
                                   .arg(mhz(*o.frequency), mhz(h->minFrequency), mhz(h->maxFrequency), addressText));
  // A maxGroup of 0 switches off the upper limit. The channel is checked only from below here; a
  // number too high for the group is left to setGroupAndChannel and the comparison after the
  // read-back.
  if (o.group && (*o.group < 1 || (ch->maxGroup > 0 && *o.group > ch->maxGroup) || *o.channel < 1))
    co_return _fail(kCliError,
                    QStringLiteral("%1 has groups 1 to %2; channels start at 1").arg(addressText).arg(ch->maxGroup));
  // Tests whether the option was given, not its value, so even "--encryption off" is an error on a
  // model without the flag.
  if (o.encryption && !orvikHasEncryptionFlags(ch->model))
    co_return _fail(kCliError, QStringLiteral("%1 (%2) has no encryption").arg(addressText, orvikModelName(ch->model)));
  if (o.eq && !orvikHasEqualiser(ch->model))
    co_return _fail(kCliError, QStringLiteral("%1 (%2) has no equaliser").arg(addressText, orvikModelName(ch->model)));
  // The upper limit comes from the notifier and may differ between models, which is why this range
  // is not checked before the scan like that of the squelch.
  if (o.eq && (*o.eq < 0 || *o.eq > h->eqMax))
    co_return _fail(kCliError,
                    QStringLiteral("%1 takes an equaliser setting of 0 to %2").arg(addressText).arg(h->eqMax));

  // Collects refused writes instead of stopping at the first, so the remaining settings are still
  // tried and the final state is still read and printed.
  QStringList refused;
  if (o.frequency) {
    const bool ok = co_await h->setFrequency(*o.frequency);
    if (!alive || !h) co_return kCliError;
    if (!ok) refused << QStringLiteral("frequency");
  }
  if (o.group) {
    const bool ok = co_await h->setGroupAndChannel(*o.group, *o.channel);
    if (!alive || !h) co_return kCliError;
    if (!ok) refused << QStringLiteral("group and channel");
  }
  if (o.squelch) {
    co_await h->setSqLevel(*o.squelch, true);
    if (!alive || !h) co_return kCliError;
  }
  // The notifier offers only a toggle, so it is called just when the state differs; with mute
  // already on, "--mute on" would otherwise switch it off. The call is not awaited, and its write
  // is covered by the settling loop below.
  if (o.mute && *o.mute != h->isMute) h->toggleMute();
  if (o.antenna) {
    if (*o.antenna != h->antenna) {
      h->setAntenna(*o.antenna);
    } else if (ch) {
      // The receiver's antenna cannot be read: the holder's value is only what it last asked for.
      const bool ok = co_await ch->writeAntenna(*o.antenna);
      if (!alive || !h) co_return kCliError;
      if (!ok) refused << QStringLiteral("antenna");
    }
  }
  // Compared first for the same reason as mute: toggling an equal state would reverse what was
  // asked.
  if (o.encryption && *o.encryption != h->isEncryption) h->toggleEncryption();
  if (o.eq) {
    co_await h->setEQ(*o.eq);
    if (!alive || !h) co_return kCliError;
  }
  if (o.name) {
    co_await h->rename(*o.name);
    if (!alive || !h) co_return kCliError;
  }

  // Mute re-reads, reverts and the frequency read-back settle first.
  QDeadlineTimer settle(kSettleTimeoutMs);
  // Polls every 20 ms until the notifier has no writes pending. Reading earlier could catch the
  // old values. Running into the time limit is not an error in itself, as the read-back decides
  // the result.
  while (h && h->pendingWrites() > 0 && !settle.hasExpired()) {
    co_await _sleep(20);
    if (!alive) co_return kCliError;
  }
  if (!h || !ch) co_return _fail(kCliError, QStringLiteral("the channel went away"));

  // What the receiver reports now.
  QStringList unread;
  // The reads go out one at a time, and a failed one is noted in unread rather than ending the
  // command, so the others can still be reported.
  const bool readFrequencyDone = co_await ch->readFrequency();
  if (!readFrequencyDone) unread << QStringLiteral("frequency");
  if (!alive || !ch) co_return kCliError;
  // This answer also carries the mute, encryption and free-frequency flags, which is why the JSON
  // below makes those three depend on it and a failure is listed as "flags".
  const bool readFirmwareVersionDone = co_await ch->readFirmwareVersion();
  if (!readFirmwareVersionDone) unread << QStringLiteral("flags");
  if (!alive || !ch) co_return kCliError;
  const bool readGroupAndChannelDone = co_await ch->readGroupAndChannel();
  if (!readGroupAndChannelDone) unread << QStringLiteral("group and channel");
  if (!alive || !ch) co_return kCliError;
  const bool readSquelchDone = co_await ch->readSquelch();
  if (!readSquelchDone) unread << QStringLiteral("squelch");
  if (!alive || !ch) co_return kCliError;
  const bool hasEq = orvikHasEqualiser(ch->model);
  if (hasEq) {
    const bool eqRead = co_await ch->readEQ();
    if (!eqRead) unread << QStringLiteral("equaliser");
  }
  if (!alive || !ch) co_return kCliError;
  const bool readNameDone = co_await ch->readName();
  if (!readNameDone) unread << QStringLiteral("name");
  if (!alive || !ch || !h) co_return kCliError;

  const bool flags = orvikHasEncryptionFlags(ch->model);
  if (_json) {
    CliJsonObject json;
    // What did not answer now is left out: the value held from before is not what the receiver reports.
    addChannelKeys(json, ids.first());
    if (readFrequencyDone) json.addReal(QStringLiteral("frequency"), ch->frequency, 3);
    if (readFirmwareVersionDone) json.addBool(QStringLiteral("userDefinedFrequency"), ch->isUserDefinedFrequency);
    if (readGroupAndChannelDone)
      json.addInt(QStringLiteral("group"), ch->group).addInt(QStringLiteral("channel"), ch->channel);
    if (readSquelchDone) json.addInt(QStringLiteral("squelch"), ch->sqLevel);
    if (readFirmwareVersionDone) json.addBool(QStringLiteral("mute"), ch->isMute);
    // Taken from the notifier, not the channel, because the receiver has no way to report its
    // antenna.
    json.addString(QStringLiteral("antenna"), antennaText(h->antenna));
    // null: this family has no such setting.
    if (!flags)
      json.addNull(QStringLiteral("encryption"));
    else if (readFirmwareVersionDone)
      json.addBool(QStringLiteral("encryption"), ch->isEncryption);
    if (!hasEq)
      json.addNull(QStringLiteral("equaliser"));
    else if (!unread.contains(QStringLiteral("equaliser")))
      json.addInt(QStringLiteral("equaliser"), ch->eqLevel);
    if (readNameDone) json.addString(QStringLiteral("name"), ch->name);
    _out << json.toString() << "\n";
  } else {
    _out << "address    " << addressText << "\n"
         << "frequency  " << mhz(ch->frequency) << " MHz"
         << (ch->isUserDefinedFrequency ? QStringLiteral(", free frequency") : QString()) << "\n"
         << "preset     group " << OrvikHelper::toStringAddress(ch->group) << " channel "
         << OrvikHelper::toStringAddress(ch->channel) << "\n"
         << "squelch    " << ch->sqLevel << " of " << ch->sqMax << "\n"
         << "mute       " << onOff(ch->isMute) << "\n"
         << "antenna    " << antennaText(h->antenna) << " (as set; not read back)\n";
    if (flags) _out << "encryption " << onOff(ch->isEncryption) << "\n";
    if (hasEq) _out << "equaliser  " << ch->eqLevel << " of " << ch->eqMax << "\n";
    _out << "name       " << ch->name << "\n";
  }
  _out.flush();

  // The receiver tunes in 25 kHz steps, so a frequency counts as taken within half a step.
  QStringList differs;
  if (o.frequency && !unread.contains(QStringLiteral("frequency")) && std::abs(ch->frequency - *o.frequency) > 0.0125)
    differs << QStringLiteral("frequency %1 MHz").arg(mhz(ch->frequency));
  if (o.group && (ch->group != *o.group || ch->channel != *o.channel))
    differs << QStringLiteral("group %1 channel %2").arg(ch->group).arg(ch->channel);
  if (o.squelch && ch->sqLevel != *o.squelch) differs << QStringLiteral("squelch %1").arg(ch->sqLevel);
  // Not read back, but a refused write puts the holder back on the antenna it had.
  if (o.antenna && h->antenna != *o.antenna) differs << QStringLiteral("antenna ") + antennaText(h->antenna);
  if (o.mute && ch->isMute != *o.mute) differs << QStringLiteral("mute ") + onOff(ch->isMute);
  if (o.encryption && ch->isEncryption != *o.encryption)
    differs << QStringLiteral("encryption ") + onOff(ch->isEncryption);
  if (o.eq && ch->eqLevel != *o.eq) differs << QStringLiteral("equaliser %1").arg(ch->eqLevel);
  // Compared with the trimmed text, so a request for "AB " is satisfied by a reported "AB".
  if (o.name && ch->name != o.name->trimmed()) differs << QStringLiteral("name \"%1\"").arg(ch->name);
  // One message is given, in the order refused, unread, differs. The order matters: differs may
  // have been built from values held from before a failed read, and returning for unread first
  // keeps such a false difference from being reported. The state has already been printed by then,
  // so output and an error code can come together.
  if (!refused.isEmpty())
    co_return _fail(kCliError,
                    QStringLiteral("%1 refused the %2").arg(addressText, refused.join(QStringLiteral(", "))));
  if (!unread.isEmpty())
    co_return _fail(
        kCliError,
        QStringLiteral("could not read back the %1 of %2").arg(unread.join(QStringLiteral(", ")), addressText));
  if (!differs.isEmpty())
    co_return _fail(kCliError, QStringLiteral("%1 reports %2").arg(addressText, differs.join(QStringLiteral(", "))));
  co_return kCliSuccess;
}

// ---- identify and pair ----------------------------------------------------------------------------------------

QCoro::Task<int> CliChannelCommands::_identify(ChannelRef ref) {
  const QPointer<CliChannelCommands> alive(this);
  const QList<ChannelId> ids = co_await _find(only(ref));
  if (!alive) co_return kCliError;
  if (ids.isEmpty()) co_return _notFound();
  const ChannelId id = ids.first();
  ProviderEntry<OrvikChannelNotifier>* entry = providers().getChannelProvider(id);
  if (!entry) co_return _fail(kCliError, QStringLiteral("the channel went away"));
  QPointer<OrvikChannelNotifier> h = &entry->read();
  const QString addressText = channelText(id);

  _err << "rfdesk-cli: " << addressText << " shows itself for 5 s (squelch 5/0)\n";
  _err.flush();
  // As the tables do; runs to the end even after Ctrl-C, since only its end puts the squelch back.
  gBusyAddressProvider().set(id);
  co_await h->checkLocation();
  // Cleared before the guards are tested, because the busy address is application-wide and would
  // stay set if this object had gone during the wait.
  gBusyAddressProvider().set(ChannelId());
  if (!alive) co_return kCliError;
  if (!h) co_return _fail(kCliError, QStringLiteral("the channel went away"));
  // A negative level means that the squelch is not known, so there is nothing to compare the
  // read-back with.
  if (h->sqLevel < 0)
    co_return _fail(kCliError, QStringLiteral("could not read the squelch of %1; not checked").arg(addressText));

  QPointer<OrvikChannel> ch = h->channelRef;
  bool read = false;
  // Read from the receiver again, because the notifier's level is only what it should have gone
  // back to.
  if (ch) read = co_await ch->readSquelch();
  if (!alive) co_return kCliError;
  if (!read || !ch)
    co_return _fail(kCliError, QStringLiteral("could not read back the squelch of %1").arg(addressText));
  if (_json) {
    CliJsonObject json;
    _out << addChannelKeys(json, id).addInt(QStringLiteral("squelch"), ch->sqLevel).toString() << "\n";
  } else {
    _out << addressText << "  location check done, squelch " << ch->sqLevel << "\n";
  }
  _out.flush();
  // Catches a squelch that was not put back: with 2 held by the notifier and 5 reported, the
  // command fails although the line above was printed.
  if (ch->sqLevel != h->sqLevel)
    co_return _fail(kCliError,
                    QStringLiteral("%1 reports squelch %2, not %3").arg(addressText).arg(ch->sqLevel).arg(h->sqLevel));
  co_return kCliSuccess;
}

QCoro::Task<int> CliChannelCommands::_pair(ChannelRef ref) {
  const QPointer<CliChannelCommands> alive(this);
  const QList<ChannelId> ids = co_await _find(only(ref));
  if (!alive) co_return kCliError;
  if (ids.isEmpty()) co_return _notFound();
  const ChannelId id = ids.first();
  // The pairing re-sends a free frequency afterwards; that takes the flags and frequency the dialog reads.
  QPointer<OrvikChannelNotifier> h = co_await _controlHolder(id);
  if (!alive) co_return kCliError;
  if (!h) co_return _fail(kCliError, QStringLiteral("the channel went away"));
  const QString addressText = channelText(id);

  _err << "rfdesk-cli: " << addressText << " pairing; switch the transmitter on now (up to 15 s)\n";
  _err.flush();
  // The busy provider is handed over here, whereas _identify sets and clears it itself.
  co_await h->synq(gBusyAddressProvider());
  if (!alive) co_return kCliError;
  // A notifier lost during the wait gives a null channel, which leaves answers false and ends in
  // the same error as a silent receiver.
  QPointer<OrvikChannel> ch = h ? h->channelRef : nullptr;
  // The count-down ends at the first answer, or after 15 s without one.
  bool answers = false;
  // The proof of success is this fresh reading, not the end of the count-down, which also comes
  // when nothing answered. It supplies the RF level printed below as well.
  if (ch) answers = co_await ch->readAdcValue();
  if (!alive) co_return kCliError;
  if (!answers) co_return _fail(kCliError, QStringLiteral("%1 did not answer after the pairing").arg(addressText));
  if (_json) {
    CliJsonObject json;
    _out << addChannelKeys(json, id)
                .addBool(QStringLiteral("paired"), true)
                .addReal(QStringLiteral("dBuVA"), ch->dBuVA, 2)
                .toString()
         << "\n";
  } else {
    _out << addressText << "  pairing done, RF " << QString::number(ch->dBuVA, 'f', 1) << " dBuV\n";
  }
  _out.flush();
  co_return kCliSuccess;
}
