/*
 * Checks the byte format of channel messages, the method channels that carry calls between a
 * program and a plug-in, and the platform host built on them. The codec tests work on bytes alone.
 * The channel tests use Wiring, where a sent message waits as a queued task until run() delivers
 * it and, in turn, its reply. The last tests use a real PlatformHost and wait on coroutines,
 * showing that a call finishes even when the host is gone or no plug-in could be loaded.
 */
#include "platform/host_messenger.h"
#include "platform/method_channel.h"
#include "platform/method_codec.h"
#include "platform/platform_host.h"
#include "platform/plugin_registrar.h"
#include "platform/slumbrix.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <limits>
#include <optional>

using host::ChannelList;
using host::ChannelValue;
using host::MethodCall;
using host::MethodCodec;
using host::MethodReply;

// Lets ChannelValue serve as a test column; the macro has to stand at global scope, outside the
// namespaces.
Q_DECLARE_METATYPE(host::ChannelValue)

namespace {
host::Bytes bytesOf(const QByteArray& a) { return host::Bytes(a.begin(), a.end()); }

// Lists nested `levels` deep around a null.
ChannelValue nested(int levels) {
  // A default ChannelValue is null, so nested(2) gives [[null]].
  ChannelValue v;
  for (int i = 0; i < levels; ++i) v = ChannelValue(ChannelList{v});
  return v;
}

// The wire form of nested(), written by hand so that input beyond the depth limit does not depend
// on the encoder: each level is a list tag and a count of 1, then the null, so 2 levels give 07 01
// 07 01 00.
QByteArray nestedBytes(int levels) {
  QByteArray a;
  for (int i = 0; i < levels; ++i) a += QByteArray("\x07\x01", 2);
  return a + QByteArray(1, '\0');
}

// A program and one plug-in on a HostMessenger whose queue the test runs by hand, the plug-in reaching it only
// through the registrar's C table, as a loaded library does.
struct Wiring {
  // Members are built from top to bottom and destroyed in reverse, so the order matters: the
  // messenger posts into the queue, the registrar uses the messenger, and the channels need both
  // ends ready. The lambda captures this, so a Wiring must stay where it was built.
  std::deque<host::HostMessenger::Task> queue;
  host::HostMessenger messenger{[this](host::HostMessenger::Task t) { queue.push_back(std::move(t)); }};
  host::HostRegistrar registrar{messenger};
  host::PluginRegistrar pluginSide{registrar.api()};
  host::MethodChannel program{messenger.programEnd(), "ch"};
  host::MethodChannel plugin{pluginSide.messenger(), "ch"};

  void run() {
    while (!queue.empty()) {
      // The task is taken off the queue before it runs, because it may post more. The loop goes on
      // until those have run too, so one run() carries a call through to its reply.
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
};

// The channel is taken by value so that the coroutine keeps it alive while suspended. The target
// of out is not owned and must outlive the coroutine.
QCoro::Task<> storeReply(std::shared_ptr<host::MethodChannel> channel, std::optional<MethodReply>* out) {
  *out = co_await PlatformHost::invokeMethod(std::move(channel), "x");
}

// Collects every reply a call gets, to show it came exactly once.
struct Replies {
  QList<MethodReply> got;
  host::MethodChannel::ReplyHandler handler() {
    // Captures this, so the Replies object has to be alive whenever a reply can still arrive.
    return [this](const MethodReply& r) { got.append(r); };
  }
};
}  // namespace

class TstPlatformHost : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void valueRoundTrip_data();
  void valueRoundTrip();
  void wireFormatIsFixed();
  void malformedInputIsRejected_data();
  void malformedInputIsRejected();
  void callsCrossBothWays();
  void unansweredCallsAreAnsweredOnce_data();
  void unansweredCallsAreAnsweredOnce();
  void onlyTheFirstAnswerCounts();
  void closeSettlesWhatIsPending();
  void invokeAlwaysFinishes();
  void missingPluginLeavesNoPowerEvents_data();
  void missingPluginLeavesNoPowerEvents();
};

void TstPlatformHost::valueRoundTrip_data() {
  QTest::addColumn<ChannelValue>("value");
  QTest::newRow("null") << ChannelValue();
  QTest::newRow("false") << ChannelValue(false);
  QTest::newRow("true") << ChannelValue(true);
  QTest::newRow("int min") << ChannelValue(std::numeric_limits<std::int64_t>::min());
  QTest::newRow("int max") << ChannelValue(std::numeric_limits<std::int64_t>::max());
  QTest::newRow("negative") << ChannelValue(-2);
  QTest::newRow("double") << ChannelValue(-470.125);
  QTest::newRow("empty text") << ChannelValue(std::string());
  QTest::newRow("utf-8 text") << ChannelValue("Windows 10+ \xc3\xa9\xe2\x9c\x93");
  QTest::newRow("text of 300 bytes") << ChannelValue(std::string(300, 'x'));  // a two-byte length
  QTest::newRow("bytes") << ChannelValue(host::Bytes{0, 255, 13});
  QTest::newRow("empty list") << ChannelValue(ChannelList{});
  QTest::newRow("mixed list") << ChannelValue(ChannelList{1, ChannelList{"a", nullptr}, 2.5, false});
  // The deepest nesting still accepted; malformedInputIsRejected() tries one level more.
  QTest::newRow("nesting at the limit") << nested(MethodCodec::maxDepth);
}

void TstPlatformHost::valueRoundTrip() {
  QFETCH(ChannelValue, value);
  // Comparing with an optional keeps a decoded null apart from a failed decode, which yields an
  // empty optional.
  QCOMPARE(MethodCodec::decodeValue(MethodCodec::encodeValue(value)), std::optional(value));

  // The same value then travels as call arguments, as a result and as error details, so every
  // envelope meets every shape of value.
  const MethodCall call{"InitWndProcHook", value};
  QCOMPARE(MethodCodec::decodeMethodCall(MethodCodec::encodeMethodCall(call)), std::optional(call));
  for (const MethodReply& reply : {MethodReply::success(value), MethodReply::error("E1", "went wrong", value)})
    QCOMPARE(MethodCodec::decodeReply(MethodCodec::encodeReply(reply)), std::optional(reply));
}

void TstPlatformHost::wireFormatIsFixed() {
  // The program and a plug-in built at another time must agree byte for byte.
  QCOMPARE(MethodCodec::encodeMethodCall({"onSleep", {}}), bytesOf(QByteArray("\x05\x07onSleep\x00", 10)));
  // 00 opens a success reply, 05 marks text and 09 is the length of "Windows 8": 12 bytes in all.
  QCOMPARE(MethodCodec::encodeReply(MethodReply::success("Windows 8")),
           bytesOf(QByteArray("\x00\x05\x09Windows 8", 12)));
  // An integer is its tag and eight bytes, lowest first, whatever its size.
  QCOMPARE(MethodCodec::encodeValue(ChannelValue(1)), bytesOf(QByteArray("\x03\x01\0\0\0\0\0\0\0", 9)));
  // A reply of no bytes means "not implemented", so an empty reply is valid while an empty value
  // is not.
  QVERIFY(MethodCodec::encodeReply(MethodReply::notImplemented()).empty());
  QCOMPARE(MethodCodec::decodeReply({}), std::optional(MethodReply::notImplemented()));
}

void TstPlatformHost::malformedInputIsRejected_data() {
  QTest::addColumn<QString>("as");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("empty value") << "value" << QByteArray();
  QTest::newRow("unknown tag") << "value" << QByteArray("\x7f");
  QTest::newRow("integer cut short") << "value" << QByteArray("\x03\x01\x02\x03", 4);
  // The length claims 16 bytes but 3 follow. The literal is split because "abc" would otherwise be
  // read as more hex digits of the escape.
  QTest::newRow("text longer than the message") << "value"
                                                << QByteArray(
                                                       "\x05\x10"
                                                       "abc");
  QTest::newRow("length that never ends") << "value" << (QByteArray("\x05") + QByteArray(11, '\xff'));
  QTest::newRow("forged huge count") << "value" << QByteArray("\x07\xff\xff\xff\xff\x0f\x00", 7);
  // The first 00 is already a complete null; a decoder that stopped there without checking for
  // leftovers would accept this.
  QTest::newRow("stray byte after the value") << "value" << QByteArray("\x00\x00", 2);
  QTest::newRow("nested too deep") << "value" << nestedBytes(MethodCodec::maxDepth + 1);
  // A whole integer and a whole null, so the only thing wrong is the type of the name.
  QTest::newRow("method name not text") << "call" << QByteArray("\x03\x01\0\0\0\0\0\0\0\x00", 10);
  QTest::newRow("call without arguments") << "call" << QByteArray("\x05\x02hi");
  QTest::newRow("unknown envelope") << "reply" << QByteArray("\x02\x00", 2);
  QTest::newRow("error without message") << "reply"
                                         << QByteArray(
                                                "\x01\x05\x02"
                                                "E1");
  // The explicit length is essential: without it the literal would count as empty, which decodes
  // as "not implemented".
  QTest::newRow("success without result") << "reply" << QByteArray("\x00", 1);
}

void TstPlatformHost::malformedInputIsRejected() {
  QFETCH(QString, as);
  QFETCH(QByteArray, bytes);
  const host::Bytes b = bytesOf(bytes);
  // A row's first column picks the decoder and must be one of these three words, or the row checks
  // nothing.
  if (as == u"value") QVERIFY(!MethodCodec::decodeValue(b));
  if (as == u"call") QVERIFY(!MethodCodec::decodeMethodCall(b));
  if (as == u"reply") QVERIFY(!MethodCodec::decodeReply(b));
}

void TstPlatformHost::callsCrossBothWays() {
  Wiring w;
  QList<MethodCall> pluginHeard, programHeard;
  w.plugin.setMethodCallHandler([&](const MethodCall& call, host::MethodResponder r) {
    pluginHeard.append(call);
    // Echoing the arguments inside the result shows that they arrived: 42 comes back as [42,
    // "pong"].
    r.success(ChannelList{call.arguments, "pong"});
  });
  w.program.setMethodCallHandler([&](const MethodCall& call, host::MethodResponder r) {
    programHeard.append(call);
    r.error("E7", "no", 7);
  });

  Replies toPlugin, toProgram;
  // Both calls are queued before either runs, on the same channel name, so a mix-up of the two
  // directions would show in the lists below.
  w.program.invokeMethod("ping", 42, toPlugin.handler());
  w.plugin.invokeMethod("onSleep", {}, toProgram.handler());
  // Nothing runs inside the send itself.
  QVERIFY(pluginHeard.isEmpty() && programHeard.isEmpty());
  w.run();

  QCOMPARE(pluginHeard, (QList<MethodCall>{MethodCall{"ping", 42}}));
  QCOMPARE(programHeard, (QList<MethodCall>{MethodCall{"onSleep", {}}}));
  QCOMPARE(toPlugin.got, (QList<MethodReply>{MethodReply::success(ChannelList{42, "pong"})}));
  QCOMPARE(toProgram.got, (QList<MethodReply>{MethodReply::error("E7", "no", 7)}));
}

void TstPlatformHost::unansweredCallsAreAnsweredOnce_data() {
  QTest::addColumn<bool>("fromProgram");
  QTest::addColumn<QString>("receiver");      // what listens on the other side
  QTest::addColumn<QString>("expectedCode");  // "" for not implemented
  for (const bool fromProgram : {true, false}) {
    const char* side = fromProgram ? "program to plug-in: " : "plug-in to program: ";
    QTest::addRow("%sno handler", side) << fromProgram << "none"
                                        << "";
    QTest::addRow("%shandler drops its responder", side) << fromProgram << "drops"
                                                         << "";
    QTest::addRow("%sgarbled call", side) << fromProgram << "garbled"
                                          << "malformed-call";
  }
}

void TstPlatformHost::unansweredCallsAreAnsweredOnce() {
  QFETCH(bool, fromProgram);
  QFETCH(QString, receiver);
  QFETCH(QString, expectedCode);
  Wiring w;
  host::MethodChannel& sender = fromProgram ? w.program : w.plugin;
  host::MethodChannel& other = fromProgram ? w.plugin : w.program;
  bool handlerRan = false;
  // The garbled case gets a handler as well, so that handlerRan staying false proves the call was
  // turned away before reaching it.
  if (receiver != u"none")
    other.setMethodCallHandler([&](const MethodCall&, host::MethodResponder) { handlerRan = true; });

  QList<host::Bytes> replies;
  // Bad bytes have to be sent on the messenger directly, since a channel would encode a proper
  // call.
  const auto messenger = fromProgram ? w.messenger.programEnd() : w.pluginSide.messenger();
  if (receiver == u"garbled") {
    const host::Bytes garbage{0x7f, 0x01};
    // The view is copied at once because it does not own the bytes it shows.
    messenger->send("ch", garbage, [&](host::ByteView r) { replies.append(host::Bytes(r.begin(), r.end())); });
  } else {
    Replies got;
    sender.invokeMethod("x", {}, got.handler());
    w.run();
    QCOMPARE(got.got, QList<MethodReply>{MethodReply::notImplemented()});
    // Both cases give the same reply; this tells a handler that dropped its responder from one
    // that was never there.
    QCOMPARE(handlerRan, receiver == u"drops");
    return;
  }
  w.run();
  QVERIFY(!handlerRan);
  QCOMPARE(replies.size(), 1);
  const auto reply = MethodCodec::decodeReply(replies.first());
  QVERIFY(reply);
  QCOMPARE(QString::fromStdString(reply->errorCode), expectedCode);
}

void TstPlatformHost::onlyTheFirstAnswerCounts() {
  Wiring w;
  std::optional<host::MethodResponder> kept;
  w.plugin.setMethodCallHandler([&](const MethodCall&, host::MethodResponder r) {
    // The copy keeps the responder alive past the handler. All copies share one answer, so the
    // late error() below counts for nothing although it comes from another copy.
    kept = r;
    r.success(1);
    r.success(2);
  });
  Replies got;
  w.program.invokeMethod("x", {}, got.handler());
  w.run();
  kept->error("late");
  // Dropping an unanswered responder would send "not implemented"; here the call was answered long
  // ago.
  kept.reset();  // the last copy going adds no answer either
  w.run();
  QCOMPARE(got.got, QList<MethodReply>{MethodReply::success(1)});
}

void TstPlatformHost::closeSettlesWhatIsPending() {
  Wiring w;
  // Holding the responders keeps both calls open through run(); letting them go would answer the
  // calls.
  std::optional<host::MethodResponder> pluginHolds, programHolds;
  w.plugin.setMethodCallHandler([&](const MethodCall&, host::MethodResponder r) { pluginHolds = r; });
  w.program.setMethodCallHandler([&](const MethodCall&, host::MethodResponder r) { programHolds = r; });
  Replies programGot;
  int pluginReplies = 0;
  auto pluginReplyAlive = std::make_shared<int>();
  const std::weak_ptr<int> pluginReplyWatch = pluginReplyAlive;
  w.program.invokeMethod("held", {}, programGot.handler());
  // The token is moved, not copied, so the callback holds the only strong reference and the watch
  // expires exactly when the callback is destroyed.
  w.plugin.invokeMethod("held", {}, [&, alive = std::move(pluginReplyAlive)](const MethodReply&) { ++pluginReplies; });
  w.run();
  QVERIFY(pluginHolds && programHolds);

  // There is no run() before the checks that follow, so close() itself must settle the waiting
  // calls.
  w.messenger.close();
  // The program's caller hears "not implemented" once; the plug-in's reply is freed uncalled, since the plug-in
  // is gone by the time a host closes.
  QCOMPARE(programGot.got, QList<MethodReply>{MethodReply::notImplemented()});
  QCOMPARE(pluginReplies, 0);
  QVERIFY(pluginReplyWatch.expired());

  // Answers and sends after the close go nowhere, and nothing is left queued to run.
  pluginHolds->success(1);
  programHolds->success(1);
  Replies afterClose;
  // A call made too late still gets its one answer on the program's side, so its caller cannot
  // wait forever.
  w.program.invokeMethod("late", {}, afterClose.handler());
  w.plugin.invokeMethod("late", {}, [&](const MethodReply&) { ++pluginReplies; });
  w.run();
  QCOMPARE(programGot.got.size(), 1);
  QCOMPARE(afterClose.got, QList<MethodReply>{MethodReply::notImplemented()});
  QCOMPARE(pluginReplies, 0);
}

void TstPlatformHost::invokeAlwaysFinishes() {
  // A call still waiting when the host goes, and one made on the messenger after it went.
  auto platformHost = std::make_unique<PlatformHost>();
  QCOMPARE(PlatformHost::current(), platformHost.get());
  const auto channel = std::make_shared<host::MethodChannel>(platformHost->messenger(), "nobody");
  std::optional<MethodReply> pending;
  // The coroutine starts at once and runs up to its first wait. It goes on without the returned
  // task, which is dropped here.
  storeReply(channel, &pending);
  QVERIFY(!pending);
  // Destroying the host has to resume the waiting coroutine before reset() returns, as no event
  // loop runs before the next check.
  platformHost.reset();
  QCOMPARE(pending, std::optional(MethodReply::notImplemented()));
  QVERIFY(!PlatformHost::current());

  // The channel outlives the host and can still be called. waitFor() spins an event loop until the
  // reply comes, so a call that never finished would hang the test.
  const MethodReply afterwards = QCoro::waitFor(PlatformHost::invokeMethod(channel, "x"));
  QCOMPARE(afterwards, MethodReply::notImplemented());
}

void TstPlatformHost::missingPluginLeavesNoPowerEvents_data() {
  QTest::addColumn<bool>("garbageFile");
  QTest::newRow("no library") << false;
  QTest::newRow("not a library") << true;
}

void TstPlatformHost::missingPluginLeavesNoPowerEvents() {
  QFETCH(bool, garbageFile);
  QTemporaryDir dir;
  if (garbageFile) {
    // The file carries the name the loader looks for, so it is found and then fails to load.
    // Leaving the block closes it, which writes its content out before loadPlugin() runs.
    QFile f(dir.filePath(SlumbrixPlatform::pluginFileName()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a shared library");
  }
  const auto platformHost = SlumbrixPlatform::loadPlugin({dir.path()});
  // A missing or broken plug-in still yields a host, only one with no plug-ins in it.
  QVERIFY(platformHost);
  QCOMPARE(platformHost->pluginCount(), std::size_t(0));
  bool listenerRan = false;
  // Registering has to finish even with nobody to answer it; the listener is simply never called.
  QCoro::waitFor(Slumbrix::setStateListener([&](int) -> QCoro::Task<> {
    listenerRan = true;
    co_return;
  }));
  QVERIFY(!listenerRan);
}

// Provides a QCoreApplication without a display, which the event loop inside QCoro::waitFor()
// needs.
QTEST_GUILESS_MAIN(TstPlatformHost)
#include "tst_platform_host.moc"
