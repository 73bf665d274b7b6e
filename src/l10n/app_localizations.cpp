/*
 * Picks the text object for a language and script and holds the program's current one in a single
 * slot. The slot is filled from the system locale on first use unless setCurrent came earlier. The
 * object's localeName then selects the Qt catalogue.
 */
#include "l10n/app_localizations.h"

namespace {
std::unique_ptr<AppLocalizations>& currentSlot() {
  static std::unique_ptr<AppLocalizations> texts;
  return texts;
}

// Withdrawn ISO 639 codes count as their replacements.
QString canonicalLanguage(const QString& code) {
  const QString lower = code.toLower();
  if (lower == u"iw") return QStringLiteral("he");
  if (lower == u"in") return QStringLiteral("id");
  if (lower == u"ji") return QStringLiteral("yi");
  return lower;
}
}  // namespace

const AppLocalizations& AppLocalizations::current() {
  auto& slot = currentSlot();
  if (!slot) slot = localizationsForLocale(QLocale::system());
  return *slot;
}

// Destroys the previous object, so references obtained from current() must not be kept across this
// call. After a null, the next current() chooses from the system locale again.
void AppLocalizations::setCurrent(std::unique_ptr<AppLocalizations> texts) { currentSlot() = std::move(texts); }

bool isSupportedLanguage(const QString& languageCode) {
  const QString lang = canonicalLanguage(languageCode);
  return lang == u"en" || lang == u"zh";
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& languageCode, const QString& scriptCode) {
  const QString lang = canonicalLanguage(languageCode);
  // The script match is case-sensitive: "Hant", "hans" or an empty script all end up with the
  // plain zh object.
  if (lang == u"zh" && scriptCode == u"Hans") return std::make_unique<AppLocalizationsZhHans>();
  if (lang == u"zh") return std::make_unique<AppLocalizationsZh>();
  return std::make_unique<AppLocalizationsEn>();
}

std::unique_ptr<AppLocalizations> localizationsForLocale(const QLocale& locale) {
  const QString lang = QLocale::languageToCode(locale.language());
  if (!isSupportedLanguage(lang)) return std::make_unique<AppLocalizationsEn>();
  // QLocale fills in the likely script (zh_CN is Hans, zh_TW is Hant); only Hans has an entry of its own.
  return lookupAppLocalizations(lang, QLocale::scriptToCode(locale.script()));
}

QString qtTranslationCatalog(const AppLocalizations& texts) {
  if (texts.localeName() == u"zh_Hans") return QStringLiteral("qtbase_zh_CN");
  if (texts.localeName() == u"zh") return QStringLiteral("qtbase_zh_TW");
  // English gets a null string, as there is no catalogue to name.
  return {};
}
