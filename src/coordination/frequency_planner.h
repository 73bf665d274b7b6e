#pragma once

// Finds up to N new frequencies on the 25 kHz grid, compatible with each other and with fixed carriers, inside
// the given ranges and outside the exclusions.
//
//   FrequencyPlanner planner(profile);
//   PlanRequest request;
//   request.ranges = {{470000, 608000}};
//   request.exclusions = tvRanges + busyRanges;
//   request.fixedKHz = {512300, 530000};
//   request.count = 16;
//   PlanResult result = planner.plan(request);   // best set found within request.timeLimitMs
//
// Greedy passes in several orders give a first set; a small search space is then searched exhaustively (branch
// and bound on the carrier spacing), a large one improved by a swap search (one carrier out, two in where they
// fit, else moved sideways; now and then a few out and refilled) until N is reached or the time is up.

#include "coordination/coordination_profile.h"

#include <QList>

#include <atomic>

// [lo, hi] in kHz, both included.
struct KHzRange {
  int lo = 0;
  int hi = 0;
  bool contains(int kHz) const { return kHz >= lo && kHz <= hi; }
  friend bool operator==(const KHzRange&, const KHzRange&) = default;
};

struct PlanRequest {
  QList<KHzRange> ranges;
  QList<KHzRange> exclusions;
  QList<int> fixedKHz;
  int count = 0;
  int timeLimitMs = 1500;  // 0: the greedy passes only
  quint32 seed = 1;        // the local search's choices; a seed gives the same set every time
  // When it turns true (from any thread, or a signal handler), the search ends within milliseconds and keeps the
  // best set found so far. None: only the time limit ends it.
  const std::atomic<bool>* stop = nullptr;
};

struct PlanResult {
  QList<int> frequenciesKHz;  // ascending
  int candidateCells = 0;     // grid cells in the ranges, outside the exclusions and clear of the fixed carriers
  int greedyCount = 0;        // what the greedy passes alone found
  bool optimal = false;       // no set of more frequencies (up to count) exists: count reached or all searched
  bool tooLarge = false;      // the ranges span more than kMaxCells grid cells; nothing was planned
  bool cutShort = false;      // the stop flag ended the search before its time limit
};

class FrequencyPlanner {
 public:
  static constexpr int kGridKHz = 25;
  static constexpr int kMaxCells = 200000;  // 5 GHz of grid
  static constexpr int kExhaustiveCells = 640;

  explicit FrequencyPlanner(CoordinationProfile profile = {}) : _profile(profile) {}

  PlanResult plan(const PlanRequest& request) const;

 private:
  CoordinationProfile _profile;
};
