# Builds slumbrix_plugin.dll with mingw-w64 from the plug-in's standard-C++ parts and its Win32 half, then checks
# that the DLL exports the registration function and imports the suspend/resume calls.
# Run with: cmake -DCXX=<mingw g++> -DSOURCE_DIR=<repo> -DOUT_DIR=<folder> -P cross_compile_win32.cmake

set(sources
  src/platform/host_messenger.cpp
  src/platform/method_channel.cpp
  src/platform/method_codec.cpp
  src/platform/plugin_registrar.cpp
  slumbrix_plugin/slumbrix_plugin.cpp
  slumbrix_plugin/slumbrix_plugin_c_api.cpp
  slumbrix_plugin/slumbrix_win32.cpp)
list(TRANSFORM sources PREPEND "${SOURCE_DIR}/")

file(MAKE_DIRECTORY "${OUT_DIR}")
set(dll "${OUT_DIR}/slumbrix_plugin.dll")
file(REMOVE "${dll}")
execute_process(
  COMMAND "${CXX}" -std=c++20 -O1 -Wall -Wextra -Werror -shared -static-libgcc -static-libstdc++
          "-I${SOURCE_DIR}/src" "-I${SOURCE_DIR}/slumbrix_plugin" -o "${dll}" ${sources} -luser32
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cross-compiling slumbrix_plugin failed")
endif()

string(REGEX REPLACE "g\\+\\+[^/]*$" "objdump" objdump "${CXX}")
execute_process(COMMAND "${objdump}" -p "${dll}" OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${objdump} could not read ${dll}")
endif()
foreach(symbol SlumbrixPluginCApiRegisterWithRegistrar RegisterSuspendResumeNotification
               UnregisterSuspendResumeNotification SetWindowLongPtrW VerifyVersionInfoW)
  string(FIND "${table}" "${symbol}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${dll} does not mention ${symbol}")
  endif()
endforeach()
message(STATUS "slumbrix_plugin.dll built and its export table checked")
