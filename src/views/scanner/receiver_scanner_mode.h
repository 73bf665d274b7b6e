#pragma once

// Where a scanner table stands: the Device Arrangement panel that scans, the Frequency Analysis list with one
// selected channel, or the Monitor drawer with a tick box per channel.
enum class ReceiverScannerMode { main, singleSelect, multiSelect };
