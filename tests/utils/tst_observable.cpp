/*
 * Checks when an observable value calls its listeners: on a real change, for as long as their
 * context object lives, and on demand through setAndNotify even if the value is equal.
 */
#include "utils/observable.h"

#include <QtTest>

class TstObservable : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void listenersSeePreviousAndNewValue() {
    Observable<int> tab(0);
    QList<QPair<int, int>> seen;
    QList<int> watched;
    QObject context;
    tab.listen(&context, [&](int prev, int next) { seen.append({prev, next}); });
    tab.watch(&context, [&](int v) { watched.append(v); });
    tab.set(2);
    tab.set(2);  // same value: nobody is told
    tab.set(1);
    QCOMPARE(seen, (QList<QPair<int, int>>{{0, 2}, {2, 1}}));
    QCOMPARE(watched, (QList<int>{2, 1}));
    QCOMPARE(tab.value(), 1);
  }

  void listenersVanishWithTheirContext() {
    Observable<int> v(0);
    int calls = 0;
    {
      // Leaving this block destroys the context and with it the subscription, so the later set(2)
      // must not raise the count.
      QObject context;
      v.watch(&context, [&](int) { ++calls; });
      v.set(1);
    }
    v.set(2);
    QCOMPARE(calls, 1);
  }

  void setAndNotifyTellsEvenWhenEqual() {
    Observable<QList<int>> list;
    int calls = 0;
    QObject context;
    list.watch(&context, [&](const QList<int>&) { ++calls; });
    // The list is already empty, so this assigns an equal value and still has to count one call.
    list.setAndNotify({});
    QCOMPARE(calls, 1);
  }
};

QTEST_GUILESS_MAIN(TstObservable)
#include "tst_observable.moc"
