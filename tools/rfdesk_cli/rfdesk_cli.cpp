/*
 * Routes a parsed request to a coroutine and turns its outcome into stdout data, a reason on
 * stderr and an exit code. run() stores the request, picks one of its own methods or a command
 * group object, and then winds the wireless system down. The methods that address one receiver get
 * it from _findChannel(), which opens the lines by scanning for that address. A stop from outside
 * and a failed link share one path, interrupt(), whose flag the loops poll; _linkError tells the
 * two apart afterwards. This object or a channel can be gone after a co_await, so QPointers are
 * tested before members are touched again.
 */
#include "rfdesk_cli.h"

#include "cli_command_group.h"
#include "cli_json.h"
#include "models/rx_channel_info.h"
#include "orvik_connect/orvik_channel.h"
#include "orvik_connect/orvik_connect_serial.h"
#include "orvik_connect/orvik_helper.h"
#include "orvik_connect/orvik_wireless_system.h"
#include "show_log/show_log.h"

#include <QPointer>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

namespace {
// The tuning part of a channel: group/channel preset or a free frequency.
QString tuningText(const OrvikChannel& ch) {
  // A free frequency wins over the preset: group and channel may still hold numbers then, but they
  // do not describe the tuning.
  if (ch.isUserDefinedFrequency) return QStringLiteral("free frequency");
  return QStringLiteral("group ") + OrvikHelper::toStringAddress(ch.group) + QStringLiteral(" channel ") +
         OrvikHelper::toStringAddress(ch.channel);
}

QString bandText(const OrvikChannel& ch) {
  // One edge at 0 is enough to count the band as unread, so half a range is not printed as if it
  // were real.
  if (ch.startFrequency == 0 || ch.endFrequency == 0) return QStringLiteral("not read");
  return mhz(ch.startFrequency) + u'-' + mhz(ch.endFrequency) + QStringLiteral(" MHz");
}

// The name of a line's port as the listing shows it.
QString portOf(const OrvikLine& line) { return line.link() ? line.link()->getName().value_or(QString()) : QString(); }

// What was not read is left out rather than shown as 0: a script tells a missing key from a real value. With
// several lines open the object starts with the channel's line.
CliJsonObject identityJson(const OrvikChannel& ch) {
  CliJsonObject json;
  addChannelKeys(json, ch.id())
      .addString(QStringLiteral("model"), RxChannelInfo::modelNameOf(ch.model))
      .addString(QStringLiteral("firmware"), ch.firmwareVersion);
  // Three decimals keep kHz steps visible, as in 614.125. A frequency of 0 means none was read,
  // and the key is dropped.
  if (ch.frequency > 0) json.addReal(QStringLiteral("frequency"), ch.frequency, 3);
  json.addInt(QStringLiteral("group"), ch.group)
      .addInt(QStringLiteral("channel"), ch.channel)
      .addBool(QStringLiteral("userDefinedFrequency"), ch.isUserDefinedFrequency);
  // The two edges appear together or not at all, so a script that finds one can rely on the other.
  if (ch.startFrequency > 0 && ch.endFrequency > 0)
    json.addReal(QStringLiteral("startFrequency"), ch.startFrequency, 3)
        .addReal(QStringLiteral("endFrequency"), ch.endFrequency, 3);
  // A maxGroup of 0 stands for a count that was not read; _scan() and _info() use the same test to
  // decide whether to ask again.
  if (ch.maxGroup > 0) json.addInt(QStringLiteral("maxGroup"), ch.maxGroup);
  return json;
}
}  // namespace

// The terminal test looks at stderr because progress is written there. Piping stdout into a file
// therefore leaves the live progress line as it is, while redirecting stderr switches to separate
// lines.
RfdeskCli::RfdeskCli(QObject* parent) : QObject(parent), _out(stdout), _err(stderr) {
  _progressOnTerminal = ::isatty(STDERR_FILENO) == 1;
}

// Sets the flag before stopping the scan, so the coroutine that resumes when the scan ends already
// sees it. The error listener in run() calls this too, which means _interrupted alone does not
// prove that the user stopped the command.
void RfdeskCli::interrupt() {
  _interrupted = true;
  if (wireless().isScanning()) wireless().stopScanChannel();
}

QString RfdeskCli::_linkFailure(int line) const {
  // A recorded error outranks the caller's line: the listener knows which link failed, the caller
  // knows just the line it was working on.
  if (!_linkError.isNull()) line = _linkErrorLine;
  QString name = _linkError;
  // Null means that no error came, empty that one came without a port name. In both cases the name
  // is looked up from the line itself, and if the line or its link is gone the text falls back to
  // "port closed".
  if (name.isEmpty()) {
    const OrvikLine* failed = wireless().line(line);
    name = failed && failed->link() ? failed->link()->getName().value_or(QString()) : QString();
  }
  return linkFailedText(line, name.isEmpty() ? QStringLiteral("port closed") : name);
}

// An interrupted search says nothing about whether the receiver exists, so it yields 1 and not the
// "no receiver" code 2.
int RfdeskCli::_exitWithoutChannel() const { return _interrupted ? kCliError : _notFoundCode; }

// Flushes stdout first, so that on a shared terminal the data stands before the reason. Handing
// the code back lets callers print and leave in one statement.
int RfdeskCli::_fail(int code, const QString& reason) {
  _out.flush();
  _err << "rfdesk-cli: " << withUnopenedPorts(reason) << "\n";
  _err.flush();
  return code;
}

QCoro::Task<int> RfdeskCli::run(CliRequest request) {
  _request = std::move(request);
  // Set before the dispatch, because both the port listing and the scans that follow have to know
  // the ports given by hand.
  OrvikConnectSerial::setExtraPorts(_request.ports);
  // Every port whose receivers answer is kept, each a line of its own.
  wireless().setMaxLines(std::numeric_limits<int>::max());

  // A link error is handled as a stop: it is noted with its line, then interrupt() ends the scan
  // or loop in progress. A later error replaces an earlier one.
  wireless().setErrorListener(this, [this](const OrvikError& error) {
    _linkError = error.message;
    _linkErrorLine = error.line;
    interrupt();
  });

  // The object can be deleted while this coroutine is suspended. Testing `alive` after a co_await
  // comes before any use of members, which would otherwise be read from freed memory.
  const QPointer<RfdeskCli> alive(this);
  int code = kCliError;
  // Both references point into _request, which therefore has to stay unchanged until the command
  // has ended.
  const QString& command = _request.command;
  const QStringList& args = _request.arguments;
  // The argument count is part of the match. `scan` with a stray argument fails here and goes on
  // down the chain, to end at the usage text unless a command group claims it.
  if (command == QLatin1String("ports") && args.isEmpty()) {
    code = co_await _ports();
  } else if (command == QLatin1String("scan") && args.isEmpty()) {
    code = co_await _scan();
  } else if ((command == QLatin1String("info") || command == QLatin1String("levels")) && args.size() == 1) {
    QList<ChannelRef> refs;
    QString error;
    if (!parseChannelList(args, &refs, &error)) {
      code = _fail(kCliError, error);
    } else if (command == QLatin1String("info")) {
      code = co_await _info(refs.first());
    } else {
      code = co_await _levels(refs.first(), _request.count);
    }
  } else if (command == QLatin1String("remote") && args.size() == 1 &&
             (args.at(0) == QLatin1String("on") || args.at(0) == QLatin1String("off"))) {
    code = co_await _remote(args.at(0) == QLatin1String("on"));
  } else if (CliLogCommand::handles(command)) {
    // The lambda reads the live flag each time it is called; passing the bool itself would freeze
    // its value at the start of the command.
    CliLogCommand commands(_out, _err, _request.json, _request.log, [this] { return _interrupted; });
    code = commands.run(args);
  } else if (CliChannelCommands::handles(command)) {
    CliChannelCommands commands(_out, _err, _request.json, _request.channel, [this] { return _interrupted; });
    code = co_await commands.run(command, args);
  } else if (CliSpectrumCommands::handles(command)) {
    CliSpectrumCommands commands(_out, _err, _request.json, _request.spectrum, [this] { return _interrupted; });
    code = co_await commands.run(command, args);
  } else if (CliWatchCommand::handles(command)) {
    CliWatchCommand commands(_out, _err, _request.json, _request.watchSeconds, [this] { return _interrupted; });
    code = co_await commands.run(args);
  } else if (CliCoordinationCommands::handles(command)) {
    CliCoordinationCommands commands(_out, _err, _request.json, _request.coordination, [this] { return _interrupted; });
    code = co_await commands.run(command, args);
  } else {
    code = _fail(kCliError,
                 QStringLiteral("usage: rfdesk-cli [--port PATH]... ports | scan [--json] | info ADDR [--json] | "
                                "levels ADDR [--count N] [--json] | remote on|off | ") +
                     CliChannelCommands::usage() + QStringLiteral(" | ") + CliSpectrumCommands::usage() +
                     QStringLiteral(" | ") + CliCoordinationCommands::usage() + QStringLiteral(" | ") +
                     CliLogCommand::usage() + QStringLiteral(" | ") + CliWatchCommand::usage());
  }
  if (!alive) co_return kCliError;
  // The read error may still be on its way when a loop has already stopped for it.
  if (const OrvikLine* failed = failedLine(); failed && _linkError.isNull()) {
    // Recording the failed line here makes a command that returned success end as a failure below,
    // even though the listener has not been called yet.
    _linkError = failed->link()->getName().value_or(QStringLiteral(""));
    _linkErrorLine = failed->index();
  }

  // As the program does when it closes: receivers go back to their own front panels, on every line.
  if (!wireless().lines().isEmpty() && !_remoteSettled) co_await wireless().setAllRemoteControl(false);
  if (!alive) co_return kCliError;
  // Built before dispose(), since _linkFailure() may look up the line and its port in the wireless
  // system.
  const QString linkFailure = _linkError.isNull() ? QString() : _linkFailure(_linkErrorLine);
  wireless().dispose();

  // Only a success is overruled; a command that failed has its own code, and a second reason is
  // not printed. The link comes before the interruption because a link error sets _interrupted as
  // well and would otherwise be reported as "interrupted".
  if (code == kCliSuccess && !_linkError.isNull())
    code = _fail(kCliError, linkFailure);
  else if (code == kCliSuccess && _interrupted && !CliWatchCommand::handles(command))  // watch ends so
    code = _fail(kCliError, QStringLiteral("interrupted"));
  co_return code;
}

// An empty list prints nothing and still counts as success.
QCoro::Task<int> RfdeskCli::_ports() {
  const QStringList ports = co_await OrvikConnectSerial::listConnectableAddress();
  for (const QString& port : ports) _out << port << "\n";
  _out.flush();
  co_return kCliSuccess;
}

void RfdeskCli::_showProgress(const QString& portName, double progress) {
  // An empty port name closes the progress display. On a terminal the current line was written
  // with \r and no line break, so it gets its break here if anything was shown.
  if (portName.isEmpty()) {
    if (_progressOnTerminal && _lastProgressShown >= 0) _err << "\n";
    _err.flush();
    return;
  }
  // Each port runs from its position k (plus one address) to k + 1.
  const double withinPort = progress - std::ceil(progress - 1.0);
  // withinPort lies above 0 and up to 1, so the end of a port shows as 100% and not as 0%. With
  // progress 1.25, ceil(0.25) is 1 and 25% is shown; with 2.0, ceil(1.0) is 1 and 100% is shown.
  const int percent = int(std::lround(withinPort * 100));
  if (_progressOnTerminal) {
    _err << "\rscanning " << portName << ": " << percent << "%";
  } else {
    // Without a terminal one line per ten percent is enough: after 41, a 45 is skipped and a 50
    // printed. The test for >= 0 is needed because -1 / 10 is 0 in C++, which would swallow a
    // first report below 10%.
    if (percent / 10 == _lastProgressShown / 10 && _lastProgressShown >= 0) return;
    _err << "scanning " << portName << ": " << percent << "%\n";
  }
  _lastProgressShown = percent;
  _err.flush();
}

QCoro::Task<int> RfdeskCli::_scan() {
  const QPointer<RfdeskCli> alive(this);
  // The connection is kept so that it can be cut after the scan. With `this` as its context, Qt
  // also drops it if the object is deleted while the scan runs.
  const QMetaObject::Connection progress =
      connect(&wireless(), &OrvikWirelessSystem::scanProgress, this,
              [this](const OrvikScanStatus& status) { _showProgress(status.portName, status.progress); });
  ShowLog::instance().recordScan(QStringLiteral("started"), 0, QStringLiteral("Scan of the line started"));
  co_await wireless().startScanChannel();
  if (!alive) co_return kCliError;
  disconnect(progress);
  {
    const int found = wireless().getFoundChannelCount();
    // A link error during the scan is logged as "stopped" too, because it arrives through
    // interrupt().
    const QString event = _interrupted ? QStringLiteral("stopped") : QStringLiteral("ended");
    ShowLog::instance().recordScan(event, found, QStringLiteral("Scan %1: %2 channel(s) found").arg(event).arg(found));
  }
  if (_progressOnTerminal && _lastProgressShown >= 0 && _interrupted) _err << "\n";

  // The scan reads identity, tuning and the group count; the band is read here, for the listing, and a group
  // count the scan did not get is asked for once more.
  QList<QPointer<OrvikChannel>> channels = wireless().getFoundChannelList();
  QSet<ChannelId> groupsUnread;
  // Each channel can disappear while another one is being read, hence the QPointers and the new
  // test after each wait. An interruption skips the remaining reads but still lets the listing
  // print what is known.
  for (const QPointer<OrvikChannel>& ch : channels) {
    if (_interrupted) break;
    if (!ch) continue;
    co_await ch->guaranteedGetFrequencyRange();
    if (!alive) co_return kCliError;
    if (ch && ch->maxGroup == 0) {
      const bool read = co_await ch->readMaxGroupOnly();
      if (!alive) co_return kCliError;
      // Used by the text listing, which then says "groups not read" instead of "0 groups"; in JSON
      // the key is simply left out.
      if (!read && ch) groupsUnread << ch->id();
    }
  }
  // Fetched again because the channel list may have changed during the reads above.
  channels = wireless().getFoundChannelList();

  // With several lines each channel and the listing say which line; with one, the output is as it always was.
  const bool several = severalLines();
  const QList<OrvikLine*> lines = wireless().lines();
  // JSON prints its object even when nothing was found, with an empty channel array, whereas the
  // text form prints nothing. Both then end with the "no receiver" code.
  if (_request.json) {
    QStringList items;
    for (const QPointer<OrvikChannel>& ch : channels) {
      if (!ch) continue;
      items << identityJson(*ch).toString();
    }
    CliJsonObject json;
    // "port" is the first line's, as scripts written for one line read it.
    json.addString(QStringLiteral("port"), channels.isEmpty() || lines.isEmpty() ? QString() : portOf(*lines.first()));
    if (several) {
      QStringList lineItems;
      for (const OrvikLine* line : lines)
        lineItems << CliJsonObject()
                         .addString(QStringLiteral("line"), line->label())
                         .addString(QStringLiteral("port"), portOf(*line))
                         .toString();
      json.addRaw(QStringLiteral("lines"), cliJsonArray(lineItems));
    }
    json.addRaw(QStringLiteral("channels"), cliJsonArray(items));
    _out << json.toString() << "\n";
  } else if (!channels.isEmpty()) {
    // Goes line by line, so that each port heading stands directly above its own channels.
    for (const OrvikLine* line : lines) {
      if (several)
        _out << "line " << line->label() << "  port " << portOf(*line) << "\n";
      else
        _out << "port " << portOf(*line) << "\n";
      for (const QPointer<OrvikChannel>& ch : line->channels()) {
        if (!ch) continue;
        _out << channelText(ch->id()) << "  " << RxChannelInfo::modelNameOf(ch->model).leftJustified(7) << "  fw "
             << ch->firmwareVersion << "  " << mhz(ch->frequency) << " MHz  " << tuningText(*ch) << "  band "
             << bandText(*ch) << "  "
             << (groupsUnread.contains(ch->id()) ? QStringLiteral("groups not read")
                                                 : QString::number(ch->maxGroup) + QStringLiteral(" groups"))
             << "\n";
      }
    }
  }
  _out.flush();
  if (channels.isEmpty()) co_return _fail(kCliNoReceiver, QStringLiteral("no receiver answered"));
  co_return kCliSuccess;
}

QCoro::Task<OrvikChannel*> RfdeskCli::_findChannel(ChannelRef ref) {
  const QPointer<RfdeskCli> alive(this);
  QList<int> addresses;
  // The search covers this one address, which is much shorter than a full scan and still opens the
  // lines that the command needs.
  addresses << ref.address;
  co_await wireless().startScanAddresses(std::move(addresses));
  if (!alive) co_return nullptr;
  QString error;
  // Resolved after the scan, because a reference without a line can be matched to one only when
  // the open lines are known. An id without a receiver gives code 2, an unresolved reference code
  // 1.
  const std::optional<ChannelId> id = resolveChannel(ref, &error);
  _notFoundCode = id ? kCliNoReceiver : kCliError;
  QPointer<OrvikChannel> ch = id ? wireless().getChannel(*id) : nullptr;
  if (!ch) {
    if (!_interrupted)
      _fail(_notFoundCode, id ? QStringLiteral("no receiver answered at address ") + channelText(*id) : error);
    co_return nullptr;
  }
  // The raw pointer is good just at this moment. Callers put it into a QPointer at once, before
  // their next co_await.
  co_return ch.data();
}

// Collects failed reads instead of stopping at the first. The user gets all that was read, then a
// single reason such as "could not read the name, band of ...", and exit code 1.
QCoro::Task<int> RfdeskCli::_info(ChannelRef ref) {
  const QPointer<RfdeskCli> alive(this);
  QPointer<OrvikChannel> ch = co_await _findChannel(ref);
  if (!alive) co_return kCliError;
  if (!ch) co_return _exitWithoutChannel();

  QStringList failed;
  // Keeps "has no equaliser" apart from "did not answer": in the text output the first is "none"
  // and the second "-".
  const bool hasEq = orvikHasEqualiser(ch->model);
  const bool named = co_await ch->readName();
  if (!alive || !ch) co_return kCliError;
  if (!named) failed << QStringLiteral("name");
  const bool squelch = co_await ch->readSquelch();
  if (!alive || !ch) co_return kCliError;
  if (!squelch) failed << QStringLiteral("squelch");
  bool eq = false;
  if (hasEq) {
    eq = co_await ch->readEQ();
    if (!alive || !ch) co_return kCliError;
    if (!eq) failed << QStringLiteral("equaliser");
  }
  co_await ch->guaranteedGetFrequencyRange();
  if (!alive || !ch) co_return kCliError;
  // This read is judged by the fields it fills, not by a return value.
  if (ch->startFrequency == 0 || ch->endFrequency == 0) failed << QStringLiteral("band");
  // Starts true because the search may already have brought the count; only a 0 leads to another
  // request.
  bool groupsRead = true;
  if (ch->maxGroup == 0) {
    groupsRead = co_await ch->readMaxGroupOnly();
    if (!alive || !ch) co_return kCliError;
    if (!groupsRead) failed << QStringLiteral("group count");
  }

  // Families without these flags get explicit nulls in JSON and no lines in text, so a script does
  // not take an absent feature for "off".
  const bool flags = orvikHasEncryptionFlags(ch->model);
  const OrvikLine* line = wireless().line(ch->line);
  const QString port = line ? portOf(*line) : QString();
  if (_request.json) {
    CliJsonObject json = identityJson(*ch);
    json.addString(QStringLiteral("port"), port);
    if (named) json.addString(QStringLiteral("name"), ch->name);
    if (squelch)
      json.addRaw(QStringLiteral("squelch"), CliJsonObject()
                                                 .addInt(QStringLiteral("level"), ch->sqLevel)
                                                 .addInt(QStringLiteral("max"), ch->sqMax)
                                                 .toString());
    // null: this family has no equaliser; left out: it has one that did not answer.
    if (eq)
      json.addRaw(QStringLiteral("equaliser"), CliJsonObject()
                                                   .addInt(QStringLiteral("level"), ch->eqLevel)
                                                   .addInt(QStringLiteral("max"), ch->eqMax)
                                                   .toString());
    else if (!hasEq)
      json.addNull(QStringLiteral("equaliser"));
    json.addBool(QStringLiteral("mute"), ch->isMute);
    if (flags)
      json.addBool(QStringLiteral("encryption"), ch->isEncryption).addBool(QStringLiteral("locked"), ch->isLocked);
    else
      json.addNull(QStringLiteral("encryption")).addNull(QStringLiteral("locked"));
    _out << json.toString() << "\n";
  } else {
    _out << "address    " << channelText(ch->id()) << " on " << port << "\n"
         << "model      " << RxChannelInfo::modelNameOf(ch->model) << ", firmware " << ch->firmwareVersion << "\n"
         << "name       " << ch->name << "\n"
         << "frequency  " << mhz(ch->frequency) << " MHz, " << tuningText(*ch) << "\n"
         << "band       " << bandText(*ch) << ", "
         << (groupsRead ? QString::number(ch->maxGroup) + QStringLiteral(" groups") : QStringLiteral("groups not read"))
         << "\n"
         << "squelch    "
         << (squelch ? QStringLiteral("%1 of %2").arg(ch->sqLevel).arg(ch->sqMax) : QStringLiteral("-")) << "\n"
         << "equaliser  "
         << (eq ? QStringLiteral("%1 of %2").arg(ch->eqLevel).arg(ch->eqMax)
                : (hasEq ? QStringLiteral("-") : QStringLiteral("none")))
         << "\n"
         << "mute       " << (ch->isMute ? "on" : "off") << "\n";
    if (flags)
      _out << "encryption " << (ch->isEncryption ? "on" : "off") << "\n"
           << "locked     " << (ch->isLocked ? "yes" : "no") << "\n";
  }
  _out.flush();
  if (!failed.isEmpty())
    co_return _fail(
        kCliError,
        QStringLiteral("could not read the %1 of %2").arg(failed.join(QStringLiteral(", ")), channelText(ch->id())));
  co_return kCliSuccess;
}

// Takes `count` readings and goes on after a bad one. With count 5 and a failure at 3, readings 1,
// 2, 4 and 5 are printed under their own numbers, followed by "1 of 5 level readings failed" and
// exit code 1.
QCoro::Task<int> RfdeskCli::_levels(ChannelRef ref, int count) {
  const QPointer<RfdeskCli> alive(this);
  QPointer<OrvikChannel> ch = co_await _findChannel(ref);
  if (!alive) co_return kCliError;
  if (!ch) co_return _exitWithoutChannel();

  const bool twoAntennas = orvikHasTwoAntennaLevels(ch->model);
  int failures = 0;
  for (int reading = 1; reading <= count && !_interrupted; ++reading) {
    // Back to back: the next request goes out as soon as the previous transaction has ended.
    const bool read = co_await ch->readAdcValue();
    if (!alive || !ch) co_return kCliError;
    if (!read && !ch->canSend()) break;  // the line is gone: the readings left would all fail at once
    if (!read) {
      ++failures;
      _err << "rfdesk-cli: reading " << reading << " of " << channelText(ch->id()) << ": no valid reply\n";
      _err.flush();
      continue;
    }
    if (_request.json) {
      CliJsonObject json;
      addChannelKeys(json, ch->id())
          .addInt(QStringLiteral("reading"), reading)
          .addReal(QStringLiteral("dBuVA"), ch->dBuVA, 2)
          .addReal(QStringLiteral("dBuVB"), ch->dBuVB, 2)
          .addInt(QStringLiteral("rfLevelA"), ch->rfLevelA)
          .addInt(QStringLiteral("rfLevelB"), ch->rfLevelB);
      // A receiver with two antenna levels has no phase to report, so the key is null. The text
      // form shows either the B level or the phase in that place.
      if (twoAntennas)
        json.addNull(QStringLiteral("phase"));
      else
        json.addInt(QStringLiteral("phase"), ch->phase);
      json.addInt(QStringLiteral("afLevel"), ch->afLevel).addInt(QStringLiteral("batteryLevel"), ch->batteryLevel);
      _out << json.toString() << "\n";
    } else {
      _out << channelText(ch->id()) << "  RF A " << QString::number(ch->dBuVA, 'f', 1) << " dBuV (" << ch->rfLevelA
           << ")";
      if (twoAntennas)
        _out << "  B " << QString::number(ch->dBuVB, 'f', 1) << " dBuV (" << ch->rfLevelB << ")";
      else
        _out << "  phase " << ch->phase;
      _out << "  " << OrvikHelper::getString_uV_from_dBuV(ch->dBuVA) << "  "
           << OrvikHelper::getString_dBm_From_dBuV(ch->dBuVA) << "  AF " << ch->afLevel << "  battery "
           << ch->batteryLevel << "\n";
    }
    // Flushed per reading, so that a program reading the pipe sees each value as it arrives.
    _out.flush();
  }
  // The link is checked before the failure count, since a lost line explains the failures better.
  // After a plain Ctrl-C without failures this returns success, which run() turns into
  // "interrupted".
  if (!_linkError.isNull() || !ch->canSend()) co_return _fail(kCliError, _linkFailure(ch->line));
  if (failures > 0)
    co_return _fail(kCliError, QStringLiteral("%1 of %2 level readings failed").arg(failures).arg(count));
  co_return kCliSuccess;
}

QCoro::Task<int> RfdeskCli::_remote(bool on) {
  const QPointer<RfdeskCli> alive(this);
  // The scan finds the racks' ports and switches remote control on as it goes.
  co_await wireless().startScanChannel();
  if (!alive) co_return kCliError;
  // "off" needs the scan as much as "on" does, because the lines to address are known only after
  // it.
  const QList<OrvikLine*> found = wireless().lines();
  if (found.isEmpty()) {
    if (_interrupted) co_return kCliError;
    co_return _fail(kCliNoReceiver, QStringLiteral("no receiver answered"));
  }
  QStringList ports;
  for (const OrvikLine* line : found)
    ports << (severalLines() ? QStringLiteral("line %1 port %2").arg(line->label(), portOf(*line))
                             : QStringLiteral("port ") + portOf(*line));
  co_await wireless().setAllRemoteControl(on);
  if (!alive) co_return kCliError;
  // Set after the switch has completed. If the command ends earlier, run() still turns remote
  // control off on the way out.
  _remoteSettled = true;
  _out << "remote control " << (on ? "on" : "off") << " (" << ports.join(QStringLiteral(", ")) << ")\n";
  _out.flush();
  co_return kCliSuccess;
}
