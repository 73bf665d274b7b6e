#pragma once

#include "my_uikits/vy_modal_card.h"

#include <QList>
#include <QString>
#include <QStringList>

class QListWidget;
class QPlainTextEdit;

struct VyLicenseEntry {
  QString name;
  QString notice;
  QStringList files;  // licence texts under :/assets/licenses/
};

// The page listing the libraries inside the program with their licences: names on the left, the chosen one's
// notice and licence texts on the right.
class VyLicensePage : public VyModalCard {
  Q_OBJECT
 public:
  VyLicensePage(const QString& applicationName, const QString& versionText, QWidget* parent = nullptr);

  // Opens the page over the parent's window; it deletes itself when closed.
  static VyLicensePage* showLicensePage(QWidget* parent, const QString& applicationName, const QString& versionText);

  // Reads the index of shipped licences; entries that are not well formed are skipped.
  static QList<VyLicenseEntry> parseIndex(const QByteArray& json);
  static QList<VyLicenseEntry> shippedEntries();

  QListWidget* packageList() const { return _list; }
  QString shownText() const;

 private:
  void _showEntry(int row);

  QList<VyLicenseEntry> _entries;
  QListWidget* _list;
  QPlainTextEdit* _text;
};
