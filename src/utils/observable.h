#pragma once

#include <QObject>

#include <functional>
#include <utility>

// Untyped half of Observable<T>: carries the change signal (templates cannot declare signals).
class ObservableBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void changed();
};

// One watched value with an initial value. Setting a different value notifies every watcher and listener.
// Watchers and listeners are tied to a context object and vanish with it.
template <typename T>
class Observable : public ObservableBase {
 public:
  explicit Observable(T initial = T{}) : _value(initial), _previous(std::move(initial)) {}

  const T& value() const { return _value; }
  const T& operator()() const { return _value; }

  void set(T next) {
    if (next == _value) return;
    _previous = std::exchange(_value, std::move(next));
    Q_EMIT changed();
  }

  // Notifies even when the value compares equal (a list rebuilt as a new copy, say).
  void setAndNotify(T next) {
    _previous = std::exchange(_value, std::move(next));
    Q_EMIT changed();
  }

  // Called with the new value on every change.
  template <typename F>
  QMetaObject::Connection watch(const QObject* context, F&& onChange) {
    return QObject::connect(this, &ObservableBase::changed, context,
                            [this, f = std::forward<F>(onChange)] { f(_value); });
  }

  // Called with the previous and the new value on every change.
  template <typename F>
  QMetaObject::Connection listen(const QObject* context, F&& onChange) {
    return QObject::connect(this, &ObservableBase::changed, context,
                            [this, f = std::forward<F>(onChange)] { f(_previous, _value); });
  }

 private:
  T _value;
  T _previous;
};
