#pragma once

// What a full-band sweep may reach on the line, shared by the sweep benchmarks with and without the screen: the
// wire time of each step's request and its 12-byte level reply at 115200 baud, and the UI thread's CPU clock.

#include "sim_line.h"

#include <QByteArray>

#include <ctime>

namespace SweepMeasure {

// The request of one sweep step at `kHz`.
inline QByteArray stepFrame(int kHz) { return "#01E" + QByteArray::number(kHz / 25, 16).toUpper() + '\r'; }
inline double stepWireUs(int kHz) { return double(SimTiming::wireUs(stepFrame(kHz).size() + 12)); }

// Steps per second the line carries for a pass of `steps` steps from loKHz to hiKHz at 25 kHz, counting the
// settling write that starts the pass.
inline double passLineLimit(int steps, int loKHz, int hiKHz) {
  double wireUs = stepWireUs(loKHz);
  for (int kHz = loKHz; kHz <= hiKHz; kHz += 25) wireUs += stepWireUs(kHz);
  return steps / (wireUs / 1e6);
}

// CPU time of the calling thread, ms.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace SweepMeasure
