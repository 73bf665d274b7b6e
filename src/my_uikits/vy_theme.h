#pragma once

#include <QColor>

// Colours of the running theme as the kit needs them. The palette has no container roles, so primary container
// falls back to the primary colour and on primary container to on primary, read anew on every call.
namespace VyTheme {
QColor primaryContainer();
QColor onPrimaryContainer();
QColor surface();
// Background of a disabled kit button: black at 26 % opacity.
QColor disabledBackground();
}  // namespace VyTheme
