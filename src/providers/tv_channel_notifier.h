#pragma once

#include "models/tv_channel_helper.h"
#include "models/tv_channel_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

class AppLocalizations;

// The chosen country's TV channel table and the TV channel of the frequency the control dialog shows.
// The chosen country is kept in the settings under "TvChCountry".
class TvChannelNotifier : public QObject {
  Q_OBJECT
 public:
  explicit TvChannelNotifier(TvChannelHelper helper = TvChannelHelper(), QObject* parent = nullptr);

  bool isInitialized() const { return _isInitialized; }
  const QStringList& countries() const { return _countries; }
  const QStringList& localizedCountries() const { return _localizedCountries; }
  const QString& country() const { return _country; }
  int countryIndex() const { return _countryIndex; }
  const std::optional<TvChannelTable>& table() const { return _table; }
  double frequency() const { return _frequency; }
  // 0 when the frequency lies in no channel, -1 before the first lookup.
  int tvChannel() const { return _tvChannel; }

  // Lists the tables and names them in the given language (none: no names). Runs once.
  QCoro::Task<> init(const AppLocalizations* localizations);
  // Takes the country from the settings again; notifies 100 ms later.
  QCoro::Task<> refreshCountrySetting();
  QCoro::Task<> setCountry(const QString& key);
  void setFrequency(double frequency);

  // Display names of the known keys among `countries`, in their order; unknown keys are left out.
  static QStringList _genLocalizationCountries(const QStringList& countries, const AppLocalizations* localizations);

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<> _updateAfterCountryChanged();
  void _updateChannel();

  TvChannelHelper _helper;
  bool _isInitialized = false;
  QStringList _countries;
  QStringList _localizedCountries;
  QString _country;
  int _countryIndex = -1;
  std::optional<TvChannelTable> _table;
  QSet<QString> _unreadableCountries;
  double _frequency = 0;
  int _tvChannel = -1;
};

// The program's single TV channel state holder, created at first use.
TvChannelNotifier& gTvChannelProvider();
