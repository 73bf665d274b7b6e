#pragma once

#include <QLocale>
#include <QString>

#include <memory>

// The program's screen texts. They are English in every language; only the TV region names (looked up by the
// language of the text object) differ.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;
  virtual QString localeName() const = 0;

  // The text object chosen at start from the system locale.
  static const AppLocalizations& current();
  static void setCurrent(std::unique_ptr<AppLocalizations> texts);

  QString appTitle() const { return QStringLiteral("ORVIK Rfdesk"); }
  QString productName() const { return QStringLiteral("Rfdesk"); }
  QString tabDeviceArrangement() const { return QStringLiteral("Device Arrangement"); }
  QString tabFrequencyAnalysis() const { return QStringLiteral("Frequency Analysis"); }
  QString tabMonitor() const { return QStringLiteral("Monitor"); }
  QString rackConfiguration() const { return QStringLiteral("Rack Configuration"); }
  QString btnSave() const { return QStringLiteral("Save"); }
  QString btnCancel() const { return QStringLiteral("Cancel"); }
  QString btnOk() const { return QStringLiteral("OK"); }
};

class AppLocalizationsEn final : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("en"); }
};

// Chinese, also Traditional Chinese and Chinese without a script.
class AppLocalizationsZh final : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("zh"); }
};

class AppLocalizationsZhHans final : public AppLocalizations {
 public:
  QString localeName() const override { return QStringLiteral("zh_Hans"); }
};

// The supported languages, in order: "en", "zh", "zh" with script "Hans".
bool isSupportedLanguage(const QString& languageCode);

// The text object for a supported language code and script code ("Hans", "Hant" or empty); an unsupported
// language falls back to English.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& languageCode, const QString& scriptCode);

// Matches a system locale against the supported list: language and script first, then language alone, then the
// first entry (English).
std::unique_ptr<AppLocalizations> localizationsForLocale(const QLocale& locale);

// The Qt translation catalogue for the toolkit's own dialogs in this language ("qtbase_zh_CN"), or "" for English.
QString qtTranslationCatalog(const AppLocalizations& texts);
