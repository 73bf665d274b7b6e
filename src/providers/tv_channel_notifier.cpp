/*
 * Holds a country, its TV channel table and a frequency, and derives the TV channel from them. A
 * change of country loads the table in _updateAfterCountryChanged and then looks the channel up in
 * _updateChannel; a change of frequency needs only the look-up. The coroutines check a guarded
 * pointer after each wait, as the object may be gone when they resume. Listeners are told through
 * changed().
 */
#include "providers/tv_channel_notifier.h"

#include "l10n/app_localizations.h"
#include "utils/app_session.h"
#include "utils/vy_log.h"
#include "utils/vy_shared_preferences.h"

#include <QPointer>
#include <QTimer>

#include <array>

namespace {
const QString kCountrySetting = QStringLiteral("TvChCountry");

struct CountryNames {
  const char* key;
  const char* english;
  const char* traditional;
  const char* simplified;
};

constexpr std::array<CountryNames, 6> kCountryNames{{
    {"australia", "Australia", "Australia 澳洲", "Australia 澳洲"},
    {"china", "China 中国", "China 中國", "China 中国"},
    {"europe", "Europe", "Europe 歐洲", "Europe 欧洲"},
    {"japan", "Japan 日本", "Japan 日本", "Japan 日本"},
    {"taiwan", "Taiwan 台灣", "Taiwan 台灣", "Taiwan 台湾"},
    {"usa", "United States", "United States 美國", "United States 美国"},
}};
}  // namespace

TvChannelNotifier::TvChannelNotifier(TvChannelHelper helper, QObject* parent)
    : QObject(parent), _helper(std::move(helper)) {}

QStringList TvChannelNotifier::_genLocalizationCountries(const QStringList& countries,
                                                         const AppLocalizations* localizations) {
  QStringList names;
  if (!localizations) return names;
  // The names follow the class of the text object, not its locale name.
  const bool traditional = dynamic_cast<const AppLocalizationsZh*>(localizations) != nullptr;
  const bool simplified = dynamic_cast<const AppLocalizationsZhHans*>(localizations) != nullptr;
  for (const QString& key : countries) {
    for (const CountryNames& n : kCountryNames) {
      // A key without an entry adds no name, so positions in the result can differ from those in
      // `countries`.
      if (key != QLatin1String(n.key)) continue;
      // Traditional wins if both casts succeed; a text object of neither class gets the English
      // column.
      names.append(QString::fromUtf8(traditional ? n.traditional : simplified ? n.simplified : n.english));
      break;
    }
  }
  return names;
}

QCoro::Task<> TvChannelNotifier::init(const AppLocalizations* localizations) {
  if (_isInitialized) co_return;
  // Set before the wait, so a second call during the listing returns at once. isInitialized() can
  // therefore be true while the lists are still empty.
  _isInitialized = true;
  QPointer<TvChannelNotifier> self(this);
  const QStringList countries = co_await _helper.listCountries();
  if (!self) co_return;
  _countries = countries;
  _localizedCountries = _genLocalizationCountries(_countries, localizations);
  logger().info(QStringLiteral("TvChannelNotifier init: ") + _countries.join(u','));
  Q_EMIT changed();
}

QCoro::Task<> TvChannelNotifier::refreshCountrySetting() {
  QPointer<TvChannelNotifier> self(this);
  const QString stored = co_await VySharedPreferences::shared().getString(kCountrySetting);
  if (!self) co_return;
  _country = stored;
  // Without a stored country the table and channel stay as they were; changed() is still emitted.
  if (!_country.isEmpty()) {
    co_await _updateAfterCountryChanged();
    if (!self) co_return;
    _updateChannel();
  }
  // Bound to this object, so the call is dropped if the object is destroyed within the 100 ms.
  QTimer::singleShot(100, this, [this] { Q_EMIT changed(); });
}

QCoro::Task<> TvChannelNotifier::setCountry(const QString& key) {
  if (key == _country) co_return;
  // Stored before the first wait, so asking for the same country again meanwhile returns at once.
  _country = key;
  auto& prefs = VySharedPreferences::shared();
  prefs.setString(kCountrySetting, key);
  prefs.flush();  // logs its own failure; the choice still holds for this run
  QPointer<TvChannelNotifier> self(this);
  co_await _updateAfterCountryChanged();
  if (!self) co_return;
  _updateChannel();
  Q_EMIT changed();
}

void TvChannelNotifier::setFrequency(double frequency) {
  if (frequency == _frequency) return;
  _frequency = frequency;
  _updateChannel();
  Q_EMIT changed();
}

QCoro::Task<> TvChannelNotifier::_updateAfterCountryChanged() {
  QPointer<TvChannelNotifier> self(this);
  // Copied because _country can change while the table loads; a failure is then still noted under
  // the key that was tried.
  const QString country = _country;
  // An unreadable table keeps the one we had, and is not read again at every look-up.
  if (!_unreadableCountries.contains(country)) {
    std::optional<TvChannelTable> table = co_await _helper.loadTableWithCountry(country);
    if (!self) co_return;
    if (table)
      _table = std::move(table);
    else
      _unreadableCountries.insert(country);
  }
  // An unlisted country leaves the index at its former value, as happens before init() has filled
  // the list.
  const qsizetype index = _countries.indexOf(country);
  if (index >= 0) _countryIndex = int(index);
}

void TvChannelNotifier::_updateChannel() {
  // Keeps the last channel when there is no table or no positive frequency; the negated test also
  // catches NaN.
  if (!_table || !(_frequency > 0)) return;
  _tvChannel = _table->queryChannel(_frequency);
}

TvChannelNotifier& gTvChannelProvider() {
  return AppSession::current().single<TvChannelNotifier>([] { return new TvChannelNotifier(); });
}
