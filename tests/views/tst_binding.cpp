#include "views/binding/binding.h"

#include <QtTest>

namespace {
// A holder with several fields and one change signal for all of them.
class Holder : public QObject {
  Q_OBJECT
 public:
  int level = 0;
  int group = 1;
  void notify() { Q_EMIT changed(); }
 Q_SIGNALS:
  void changed();
};
}  // namespace

class TstBinding : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void bindRunsAtOnceThenOnChange() {
    Observable<int> value(3);
    QList<int> seen;
    {
      QObject ctx;
      bind(value, &ctx, [&seen](int v) { seen << v; });
      QCOMPARE(seen, QList<int>{3});
      value.set(4);
      value.set(4);  // unchanged: no call
      QCOMPARE(seen, (QList<int>{3, 4}));
    }
    value.set(5);  // the context is gone
    QCOMPARE(seen, (QList<int>{3, 4}));
  }

  // A holder notifies for every field; the binding passes on only changes of its own.
  void bindFieldSkipsOtherFields() {
    Holder holder;
    QObject ctx;
    QList<int> groups;
    bindField(&holder, &ctx, [](const Holder& h) { return h.group; }, [&groups](int g) { groups << g; });
    QCOMPARE(groups, QList<int>{1});
    for (int i = 1; i <= 10; ++i) {
      holder.level = i;
      holder.notify();
    }
    QCOMPARE(groups, QList<int>{1});
    holder.group = 7;
    holder.notify();
    QCOMPARE(groups, (QList<int>{1, 7}));
  }

  void bindFieldEndsWithContextOrHolder() {
    QList<int> seen;
    auto* holder = new Holder;
    auto* ctx = new QObject;
    bindField(holder, ctx, [](const Holder& h) { return h.level; }, [&seen](int v) { seen << v; });
    delete ctx;
    holder->level = 2;
    holder->notify();
    QCOMPARE(seen, QList<int>{0});

    QObject ctx2;
    const QMetaObject::Connection c =
        bindField(holder, &ctx2, [](const Holder& h) { return h.level; }, [&seen](int v) { seen << v; });
    QCOMPARE(seen, (QList<int>{0, 2}));
    delete holder;
    QVERIFY(!c);
  }
};

QTEST_MAIN(TstBinding)
#include "tst_binding.moc"
