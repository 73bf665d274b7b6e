/*
 * Maps each receiver family to a fixed lowercase word, using a switch with no default.
 */
#include "orvik_connect/orvik_model.h"

QString orvikModelName(OrvikModel model) {
  switch (model) {
    case OrvikModel::unknown: return QStringLiteral("unknown");
    case OrvikModel::synq7: return QStringLiteral("synq7");
    case OrvikModel::synq8: return QStringLiteral("synq8");
    case OrvikModel::synq5: return QStringLiteral("synq5");
    case OrvikModel::synq6: return QStringLiteral("synq6");
  }
  // Reached only when the value matches no enumerator, such as 9 cast to the enum.
  return QStringLiteral("unknown");
}
