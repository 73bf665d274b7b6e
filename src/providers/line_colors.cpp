#include "providers/line_colors.h"

#include "providers/global_provider.h"
#include "utils/vy_shared_preferences.h"

void applySavedLineColors(qint64 freeChColor, qint64 interferenceChColor) {
  // Only the low 32 bits are an ARGB colour; anything beyond that is not a colour we saved.
  if (freeChColor > 0 && freeChColor <= 0xFFFFFFFFll) gPassChLineColorProvider().set(quint32(freeChColor));
  if (interferenceChColor > 0 && interferenceChColor <= 0xFFFFFFFFll)
    gNoPassChLineColorProvider().set(quint32(interferenceChColor));
}

QCoro::Task<> initFreeChLineColor() {
  auto& prefs = VySharedPreferences::shared();
  const qint64 free = co_await prefs.getInt(QStringLiteral("FreeChColor"));
  const qint64 interference = co_await prefs.getInt(QStringLiteral("InterferenceChColor"));
  applySavedLineColors(free, interference);
}
