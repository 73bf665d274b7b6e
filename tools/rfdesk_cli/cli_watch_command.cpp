/*
 * Watches receiver channels for alerts and prints them as text or JSON lines until a deadline or
 * an interruption. A scan comes first and settles which channels are watched; named channels that
 * did not answer are reported and left out. Polling is then started on each channel's provider,
 * and alerts reach the printing code through a signal of the shared alert center while a timed
 * loop keeps the coroutine alive. A lost line is remembered on the way and decides the exit code.
 */
#include "cli_watch_command.h"

#include "alerts/alert_center.h"
#include "cli_json.h"
#include "orvik_connect/orvik_helper.h"
#include "providers/orvik_channel_notifier.h"
#include "providers/orvik_providers.h"
#include "providers/show_log_hooks.h"
#include "rfdesk_cli.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QPointer>

#include <chrono>
#include <memory>

CliWatchCommand::CliWatchCommand(QTextStream& out, QTextStream& err, bool json, std::optional<double> seconds,
                                 std::function<bool()> interrupted, QObject* parent)
    : CliCommandGroup(out, err, json, std::move(interrupted), parent), _seconds(seconds) {}

void CliWatchCommand::_print(const AlertEvent& e) {
  // Acknowledgements are dropped, so the output holds none of them in either format.
  if (e.type == AlertEventType::acknowledged) return;
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(e.timeMs);
  const QString address = e.channel.isNone() ? QString() : OrvikHelper::toStringAddress(e.channel.address);
  if (_json) {
    CliJsonObject json;
    json.addString(QStringLiteral("time"), at.toString(Qt::ISODateWithMs));
    json.addString(QStringLiteral("event"), alertEventTypeKey(e.type));
    // An event without a channel still gets the address key, as null, and its channelName is
    // printed as the port.
    if (!e.channel.isNone())
      json.addString(QStringLiteral("address"), address).addString(QStringLiteral("name"), e.channelName.trimmed());
    else
      json.addNull(QStringLiteral("address")).addString(QStringLiteral("port"), e.channelName);
    // Only a line other than the first is named: one line's output stays as it was.
    if (e.channel.line > 0) json.addString(QStringLiteral("line"), ChannelId::lineLabel(e.channel.line));
    json.addString(QStringLiteral("kind"), alertKindKey(e.kind))
        .addString(QStringLiteral("text"), e.text)
        .addString(QStringLiteral("since"), QDateTime::fromMSecsSinceEpoch(e.sinceMs).toString(Qt::ISODateWithMs));
    _out << json.toString() << "\n";
  } else {
    // summary() takes an ActiveAlert, so the event is repacked as one.
    ActiveAlert a{e.channel, e.channelName, e.kind, e.text, e.sinceMs, false};
    _out << at.toString(QStringLiteral("HH:mm:ss.zzz")) << "  " << alertEventTypeKey(e.type).leftJustified(8)
         << AlertCenter::instance().summary(a) << "\n";
  }
  // Flushed per event so a script reading a pipe gets the alert at once.
  _out.flush();
}

QCoro::Task<int> CliWatchCommand::run(QStringList arguments) {
  // The object can be destroyed while the coroutine is suspended, so this is checked after each
  // co_await before a member is touched.
  const QPointer<CliWatchCommand> alive(this);
  QList<ChannelRef> refs;
  QString error;
  if (!parseChannelList(arguments, &refs, &error)) co_return _fail(kCliError, error);
  OrvikWirelessSystem& system = OrvikWirelessSystem::instance();
  if (refs.isEmpty())
    co_await system.startScanChannel();
  else
    co_await system.startScanAddresses(addressesOf(refs));
  if (!alive) co_return kCliError;
  if (_interrupted()) co_return kCliError;
  QList<ChannelId> found;
  QStringList missing;
  if (refs.isEmpty()) found = system.getFoundChannelIds();
  for (const ChannelRef& ref : refs) {
    const std::optional<ChannelId> id = resolveChannel(ref, &error);
    if (!id) co_return _fail(kCliError, error);
    // A channel named twice is watched once.
    if (found.contains(*id)) continue;
    if (system.getChannel(*id))
      found << *id;
    else
      missing << channelText(*id);
  }
  if (found.isEmpty())
    co_return _fail(kCliNoReceiver, missing.isEmpty() ? QStringLiteral("no receiver answered")
                                                      : QStringLiteral("no receiver answered at address ") +
                                                            missing.join(QStringLiteral(", ")));
  if (!missing.isEmpty())
    _err << "rfdesk-cli: no receiver answered at address " << missing.join(QStringLiteral(", "))
         << "; watching the others\n";
  _err.flush();

  AlertCenter& alerts = AlertCenter::instance();
  recordAlertsInShowLog();  // what the watch raises is in the show log as the console's alerts are
  // Owns the connection's lifetime: when it goes, by reset() or with the coroutine frame, the
  // lambda that captured this is no longer called.
  auto context = std::make_unique<QObject>();
  connect(&alerts, &AlertCenter::alertEvent, context.get(), [this](const AlertEvent& e) {
    if (e.kind == AlertKind::lineLost && e.type == AlertEventType::raised) _lineLost = true;
    _print(e);
  });
  // Polled as the Monitor tab polls its tiles: the settings first (name, squelch), then the levels.
  OrvikProviders& providers = OrvikProviders::instance();
  for (const ChannelId id : found)
    if (ProviderEntry<OrvikChannelNotifier>* entry = providers.getChannelProvider(id))
      entry->read().startMonitoring(kMonitorChannelWidgetRequester);

  // Fractions count to the millisecond: 2.5 gives 2500 ms.
  const QDeadlineTimer deadline = _seconds ? QDeadlineTimer(qint64(*_seconds * 1000)) : QDeadlineTimer::Forever;
  // The short sleep lets the event loop deliver alerts and bounds how late a stop is noticed to
  // about 100 ms.
  while (!deadline.hasExpired() && !_interrupted()) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (!alive) co_return kCliError;
  }
  // Disconnected before the providers are disposed of, so nothing raised by the teardown is
  // printed.
  context.reset();
  for (const ChannelId id : found) providers.disposeChannelProvider(id);
  // The flag is not reset when the line returns, so one loss during the watch is enough for the
  // error code.
  co_return _lineLost ? kCliError : kCliSuccess;
}
