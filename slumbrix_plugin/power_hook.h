#pragma once

#include <functional>
#include <memory>
#include <string>

namespace slumbrix {

// This system's half of the plug-in: how suspend and resume reach it.
class PowerHook {
 public:
  virtual ~PowerHook() = default;
  virtual std::string platformVersion() = 0;
  // Installs the hook unless it is there already; done() runs once the attempt is over, hooked or not.
  virtual void initWndProcHook(std::function<void()> done) = 0;
};

std::unique_ptr<PowerHook> createPowerHook();

}  // namespace slumbrix
