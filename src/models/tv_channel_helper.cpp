/*
 * Turns the asset manifest's keys into country keys, and a country key back into a file path. Both
 * directions use the same folder prefix, so the key listed for a .csv directly in that folder can
 * go straight to loadTableWithCountry. The manifest is read again on each listing, and nothing is
 * cached.
 */
#include "models/tv_channel_helper.h"

#include "utils/file_path_helper.h"
#include "utils/vy_log.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kTvChannelFolder = QStringLiteral("assets/tv_channels/");
}  // namespace

TvChannelHelper::TvChannelHelper(QString assetRoot) : _assetRoot(std::move(assetRoot)) {
  // Paths are built by plain joining, so "/tmp/x" must become "/tmp/x/", while ":/" stays as it
  // is.
  if (!_assetRoot.endsWith(u'/')) _assetRoot += u'/';
}

QStringList TvChannelHelper::_listAssets(const QByteArray& manifestJson) {
  // The build writes the manifest with its keys sorted, so QJsonObject's sorted keys are the manifest's order.
  const QJsonObject manifest = QJsonDocument::fromJson(manifestJson).object();
  QStringList assets;
  for (const QString& key : manifest.keys()) {
    if (key.startsWith(kTvChannelFolder)) assets.append(key);
  }
  return assets;
}

QCoro::Task<QStringList> TvChannelHelper::listCountries() const {
  QString error;
  const std::optional<QByteArray> manifest = FilePathHelper::readRegularFile(
      _assetRoot + QStringLiteral("AssetManifest.json"), FilePathHelper::kMaxDocumentBytes, &error);
  if (!manifest) {
    logger().warning(QStringLiteral("TvChannelHelper listCountries: no asset manifest: ") + error);
    co_return QStringList();
  }
  QStringList countries;
  // Drops the folder and the last suffix only: "assets/tv_channels/a.b.csv" gives "a.b".
  for (const QString& asset : _listAssets(*manifest)) countries.append(QFileInfo(asset).completeBaseName());
  co_return countries;
}

QCoro::Task<std::optional<TvChannelTable>> TvChannelHelper::loadTableWithCountry(const QString& key) const {
  co_return co_await TvChannelTable::loadFile(_assetRoot + kTvChannelFolder + key + QStringLiteral(".csv"));
}
