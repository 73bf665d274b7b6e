/*
 * Holds the process-wide power-state implementation and finds and loads the plug-in library behind
 * the power events. The two halves share no state: replacing the implementation does not touch a
 * host that is already running.
 */
#include "platform/slumbrix_platform.h"

#include "platform/method_channel_slumbrix.h"
#include "platform/platform_host.h"
#include "platform/slumbrix_plugin_location.h"
#include "utils/vy_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
std::unique_ptr<SlumbrixPlatform>& platformInstance() {
  // Built on first use, even if that use is setInstance, which then returns this default to its
  // caller.
  static std::unique_ptr<SlumbrixPlatform> platform = std::make_unique<MethodChannelSlumbrix>();
  return platform;
}
}  // namespace

SlumbrixPlatform& SlumbrixPlatform::instance() { return *platformInstance(); }

std::unique_ptr<SlumbrixPlatform> SlumbrixPlatform::setInstance(std::unique_ptr<SlumbrixPlatform> platform) {
  // A null is refused because instance() dereferences the pointer unchecked.
  if (!platform) return nullptr;
  return std::exchange(platformInstance(), std::move(platform));
}

QString SlumbrixPlatform::pluginFileName() { return QStringLiteral(SLUMBRIX_PLUGIN_FILE_NAME); }

QStringList SlumbrixPlatform::pluginSearchDirs() {
  const QString appDir = QCoreApplication::applicationDirPath();
  QStringList dirs{appDir, QDir::cleanPath(appDir + QStringLiteral("/../lib/rfdesk")),
                   QDir::cleanPath(appDir + QStringLiteral("/../lib"))};
  // Programs run from the build folder find the plug-in where it was built; an installed program never looks there.
  const QString buildRoot = QDir::cleanPath(QStringLiteral(RFDESK_BUILD_ROOT)) + u'/';
  // The slash added to both sides keeps sibling folders out: /src/build2/ does not start with
  // /src/build/, while /src/build itself still matches.
  if ((appDir + u'/').startsWith(buildRoot)) dirs << QStringLiteral(SLUMBRIX_PLUGIN_BUILD_DIR);
  return dirs;
}

std::unique_ptr<PlatformHost> SlumbrixPlatform::loadPlugin(const QStringList& searchDirs) {
  auto platformHost = std::make_unique<PlatformHost>();
  for (const QString& dir : searchDirs) {
    const QString path = QDir(dir).filePath(pluginFileName());
    if (!QFileInfo::exists(path)) continue;
    // The first folder that holds the file decides; if loading fails there, later folders are not
    // tried and the host is returned without the plug-in.
    platformHost->loadPlugin(path, "SlumbrixPluginCApiRegisterWithRegistrar");
    return platformHost;
  }
  logger().warning(QStringLiteral("%1 not found in %2: power events are off")
                       .arg(pluginFileName(), searchDirs.join(QStringLiteral(", "))));
  return platformHost;
}
