#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The operator's own names for lines ("Stage left", "Machine room"), kept by port in the settings store under
// kLinesKey, so a rack keeps its name whichever letter the scan gives its line. Read once, on first use; written at
// once on every change. UI thread only.
class OrvikLineBook : public QObject {
  Q_OBJECT
 public:
  static OrvikLineBook& instance();

  // A JSON array of {"port": …, "name": …}.
  static constexpr const char* kLinesKey = "Lines";
  // Names show in tooltips and messages; a longer one is cut here.
  static constexpr int kMaxNameLength = 32;

  // The name given to that port's line; empty when none was.
  QString nameOf(const QString& port) const;
  // Names (or, with an empty name, unnames) that port's line and saves the book. Yields false when the settings
  // could not be written: the name then holds until the program closes.
  bool setName(const QString& port, const QString& name);

  // Reads the settings store again (tests that change the settings folder).
  void reloadForTesting();

 Q_SIGNALS:
  void namesChanged();

 private:
  OrvikLineBook();
  void _load();

  QHash<QString, QString> _names;
};
