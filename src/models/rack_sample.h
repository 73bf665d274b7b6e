#pragma once

#include "models/rack.h"

#include <QList>
#include <QString>

#include <memory>

// One receiver channel to place in a sample document: its bus address, the family it belongs to and its line.
struct SampleChannel {
  int address = 0;
  QString family;
  int line = 0;
};

// A document to start from for a known rack: one rack per line ("RACK1", "RACK2", … in line order) whose receivers
// hold that line's channels in address order. Neighbouring addresses of one family share a receiver of up to four
// slots (three fill a 4-channel receiver with one slot left free), as the channels of one multi-channel unit do.
QList<std::shared_ptr<Rack>> sampleRackDocument(QList<SampleChannel> channels);
