#pragma once

#include "my_uikits/vy_modal_card.h"

#include <QTimer>

#include <chrono>

class QLabel;
class QPushButton;

// The About box: logo, product name, version, the way to the open-source licences and the legal line. Resting the
// pointer on the legal line for 20 s turns it into the credit line until the pointer leaves.
class OrvikAboutDialog : public VyModalCard {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kCreditDelay{20000};

  OrvikAboutDialog(const QString& versionText, QWidget* parent = nullptr,
                   std::chrono::milliseconds creditDelay = kCreditDelay);

  // Opens the dialog over the parent's window; it deletes itself when closed. Each opening starts with the legal
  // line.
  static OrvikAboutDialog* show(QWidget* parent, const QString& versionText);
  using VyModalCard::show;

  static QString legalNotice();
  static QString creditLine();

  bool showsCredit() const { return _showsCredit; }
  bool isCreditTimerActive() const { return _creditTimer.isActive(); }
  QLabel* bottomLine() const { return _bottomLine; }
  QPushButton* licensesButton() const { return _licenses; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _startTimer();
  void _stopTimer();
  void _setShowsCredit(bool credit);

  QString _versionText;
  bool _showsCredit = false;
  QTimer _creditTimer;
  QLabel* _bottomLine;
  QPushButton* _licenses;
};
