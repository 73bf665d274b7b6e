#pragma once

// The main window's first tab, by position: where the rack document and the scanner are.
constexpr int kDeviceArrangementTab = 0;
