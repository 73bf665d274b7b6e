#pragma once

#include <QCoro/QCoroTask>

// Reads the saved free / interfered channel line colours into their global selections; a saved 0 or no value
// keeps the built-in colour.
QCoro::Task<> initFreeChLineColor();
void applySavedLineColors(qint64 freeChColor, qint64 interferenceChColor);
