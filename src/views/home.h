#pragma once

#include "utils/vy_log.h"

#include <QWidget>

class AlertAnnouncer;
class AlertBar;
class QLabel;
class QTabWidget;

// The main screen: app bar with logo and product name over the three work tabs. Mirrors the shown tab into
// gHomeTabProvider and runs the start-up chores that belong to no tab.
class Home : public QWidget {
  Q_OBJECT
 public:
  enum Tab { deviceArrangement = 0, frequencyAnalysis = 1, monitor = 2 };

  explicit Home(QWidget* parent = nullptr);
  ~Home() override;

  // Handed to pages that switch the main tab themselves.
  void setHomeTabIndex(int index);
  QTabWidget* tabWidget() const { return _tabs; }
  // In the app bar, so on every tab; its eventLogRequested() opens the event log.
  AlertBar* alertBar() const { return _alertBar; }
  AlertAnnouncer* alertAnnouncer() const { return _announcer; }
  QString appVersion() const { return _appVersion; }
  // Opens the Event Log window (the app bar's menu has it too).
  void openEventLog();

 Q_SIGNALS:
  // The logo was pressed (on the press, not the release).
  void logoPressed();

 private:
  void _initAppInfo();
  void _handleTabChange(int index);
  QWidget* _buildAppBar();
  void _tellShowLogUnavailable(const QString& reason);
  void _tellOperator(const QString& text);

  QTabWidget* _tabs = nullptr;
  AlertBar* _alertBar = nullptr;
  AlertAnnouncer* _announcer = nullptr;  // sound and desktop notification of new alerts
  QString _appVersion;
};
