/*
 * Reads the show log from its default folder and prints the events that pass the time and channel
 * filter, as aligned text or as JSON objects. The option functions come first: readCliLogOptions
 * turns --since into an absolute time in milliseconds through parseCliSince and --address into a
 * line and address, and run then builds the filter from them. Events are printed and flushed
 * before read problems are reported, so a damaged log still yields what could be read.
 */
#include "cli_log_command.h"

#include "cli_json.h"
#include "rfdesk_cli.h"
#include "show_log/show_log.h"
#include "show_log/show_log_reader.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTimeZone>

void addCliLogOptions(QCommandLineParser& parser) {
  parser.addOptions({
      {QStringLiteral("since"), QStringLiteral("log: events from this time on: 30m, 2h, 1d (ago), 21:14, "
                                               "2026-12-16, 2026-12-16T21:14."),
       QStringLiteral("time")},
      {QStringLiteral("address"), QStringLiteral("log: events of this channel only."), QStringLiteral("addr")},
  });
}

std::optional<qint64> parseCliSince(const QString& raw, const QDateTime& now) {
  const QString text = raw.trimmed();
  static const QRegularExpression ago(QStringLiteral("^(\\d{1,6})([smhd])$"));
  if (const QRegularExpressionMatch m = ago.match(text); m.hasMatch()) {
    // The pattern allows six digits at most, so even 999999 days stay far inside 64 bits once
    // multiplied into milliseconds. With "30m" this subtracts 30 * 60000 = 1800000 ms from now.
    const qint64 n = m.captured(1).toLongLong();
    const QChar unit = m.captured(2).at(0);
    const qint64 unitMs = unit == u's' ? 1000 : unit == u'm' ? 60000 : unit == u'h' ? 3600000 : 86400000;
    return now.toMSecsSinceEpoch() - n * unitMs;
  }
  for (const QString& format : {QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss")}) {
    const QTime time = QTime::fromString(text, format);
    // Text that does not fit this format goes on to the next one and then to the date forms below.
    if (!time.isValid()) continue;
    const QDateTime local = now.toLocalTime();
    QDateTime at(local.date(), time);
    if (at > local) at = at.addDays(-1);  // after midnight, 21:14 is last evening's
    return at.toMSecsSinceEpoch();
  }
  const QDate day = QDate::fromString(text, Qt::ISODate);
  // The length check lets in a bare date only; text that also carries a time of day must reach the
  // full parse below instead of being cut to midnight.
  if (day.isValid() && text.size() == 10) return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
  QString iso = text;
  // A space between date and time is replaced by the ISO separator, so both spellings go through
  // one parse.
  if (iso.size() > 10 && iso.at(10) == u' ') iso[10] = u'T';
  const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (at.isValid()) return at.toMSecsSinceEpoch();
  return std::nullopt;
}

bool readCliLogOptions(const QCommandLineParser& parser, CliLogOptions* options, QString* error) {
  if (parser.isSet(QStringLiteral("since"))) {
    const QString text = parser.value(QStringLiteral("since"));
    // The time is fixed here, once, so "30m" counts back from the moment the options are read.
    options->sinceMs = parseCliSince(text, QDateTime::currentDateTime());
    if (!options->sinceMs) {
      *error = QStringLiteral("--since wants 30m, 2h, 1d, 21:14, 2026-12-16 or 2026-12-16T21:14, not \"%1\"").arg(text);
      return false;
    }
  }
  if (parser.isSet(QStringLiteral("address"))) {
    const QString text = parser.value(QStringLiteral("address"));
    const std::optional<ChannelRef> ref = parseChannel(text);
    if (!ref) {
      *error = QStringLiteral("--address wants an address from 01 to 64, not \"%1\"").arg(text);
      return false;
    }
    // A line is stored beside the address because the same address can exist on several lines.
    options->address = ref->address;
    options->line = ref->line.value_or(0);
  }
  return true;
}

QString CliLogCommand::usage() { return QStringLiteral("log [--since TIME] [--address ADDR] [--json]"); }

CliLogCommand::CliLogCommand(QTextStream& out, QTextStream& err, bool json, CliLogOptions options,
                             std::function<bool()> interrupted, QObject* parent)
    : CliCommandGroup(out, err, json, std::move(interrupted), parent), _options(options) {}

int CliLogCommand::run(const QStringList& arguments) {
  if (!arguments.isEmpty()) return _fail(kCliError, QStringLiteral("usage: rfdesk-cli ") + usage());
  ShowLogFilter filter;
  filter.sinceMs = _options.sinceMs;
  // Address 0 leaves the channel filter unset, which lets events of the whole log through.
  if (_options.address > 0) filter.channel = ChannelId(_options.line, _options.address);
  const QString folder = ShowLog::defaultFolder();
  const ShowLogReadResult result = ShowLogReader::read(folder, filter);
  for (const ShowLogEntry& e : result.entries) {
    if (_json) {
      CliJsonObject json;
      // The time is converted to a fixed offset from UTC because Qt writes the offset into ISO
      // text for such times but leaves it out for plain local ones. The offset is taken from the
      // event's own moment, so it follows daylight saving at that date. The raw timeMs goes
      // through addRaw since addInt takes an int, too small for milliseconds since 1970.
      json.addString(QStringLiteral("time"),
                     QDateTime::fromMSecsSinceEpoch(e.timeMs).toOffsetFromUtc(
                         QDateTime::fromMSecsSinceEpoch(e.timeMs).toLocalTime().offsetFromUtc())
                         .toString(Qt::ISODateWithMs))
          .addRaw(QStringLiteral("timeMs"), QString::number(e.timeMs));
      if (e.channel.isNone())
        json.addNull(QStringLiteral("address"));
      else
        json.addString(QStringLiteral("address"), e.channel.text(false));
      // Only events of a line other than the first name it: one line's output stays as it was.
      if (e.channel.line > 0) json.addString(QStringLiteral("line"), ShowLogNames::lineKey(e.channel.line));
      json.addString(QStringLiteral("channelName"), e.channelName)
          .addString(QStringLiteral("kind"), ShowLogNames::kindKey(e.kind))
          .addString(QStringLiteral("text"), e.text);
      _out << json.toString() << "\n";
    } else {
      // "05", and "B:05" on a line other than the first; a whole line other than the first is its label.
      const QString address = ShowLogNames::channelText(e.channel);
      _out << ShowLogNames::localTimeText(e.timeMs) << "  " << (address.isEmpty() ? QStringLiteral("--") : address)
           << "  " << e.channelName.leftJustified(6) << "  " << ShowLogNames::kindTitle(e.kind).leftJustified(10)
           << "  " << e.text << "\n";
    }
  }
  _out.flush();
  // The separator puts the program's name in front of the second and later problems, each on its
  // own line.
  if (!result.problems.isEmpty()) return _fail(kCliError, result.problems.join(QStringLiteral("\nrfdesk-cli: ")));
  return kCliSuccess;
}
