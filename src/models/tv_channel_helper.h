#pragma once

#include "models/tv_channel_table.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Finds the TV channel tables among the program's assets and loads them by country key ("usa" is
// assets/tv_channels/usa.csv).
class TvChannelHelper {
 public:
  // `assetRoot` is where "AssetManifest.json" and "assets/..." live: the program's resources, or a folder in tests.
  explicit TvChannelHelper(QString assetRoot = QStringLiteral(":/"));

  // Country keys in the manifest's order; empty when the manifest is missing or unreadable.
  QCoro::Task<QStringList> listCountries() const;
  QCoro::Task<std::optional<TvChannelTable>> loadTableWithCountry(const QString& key) const;

  // The manifest keys that are TV channel tables.
  static QStringList _listAssets(const QByteArray& manifestJson);

 private:
  QString _assetRoot;
};
