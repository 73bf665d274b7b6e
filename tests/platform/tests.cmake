rfdesk_add_test(tst_platform_host SOURCES tst_platform_host.cpp)

# The real plug-in against a stand-in logind on a private bus.
add_executable(fake_logind ${CMAKE_CURRENT_LIST_DIR}/fake_logind.cpp)
target_link_libraries(fake_logind PRIVATE Qt6::DBus)
find_program(RFDESK_DBUS_DAEMON dbus-daemon)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tst_slumbrix_paths.h CONTENT
"#pragma once
#define SLUMBRIX_PLUGIN_DIR \"$<TARGET_FILE_DIR:slumbrix_plugin>\"
#define FAKE_LOGIND_PATH \"$<TARGET_FILE:fake_logind>\"
#define DBUS_DAEMON_PATH \"${RFDESK_DBUS_DAEMON}\"
")
rfdesk_add_test(tst_slumbrix SOURCES tst_slumbrix.cpp)
target_include_directories(tst_slumbrix PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(tst_slumbrix slumbrix_plugin fake_logind)

# The plug-in's standard-C++ parts and its Win32 half, cross-compiled for Windows when mingw-w64 is installed.
find_program(RFDESK_MINGW_CXX x86_64-w64-mingw32-g++)
if(RFDESK_MINGW_CXX)
  add_test(NAME slumbrix_plugin_win32
           COMMAND ${CMAKE_COMMAND} -DCXX=${RFDESK_MINGW_CXX} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DOUT_DIR=${CMAKE_CURRENT_BINARY_DIR}/platform/win32 -P ${CMAKE_CURRENT_LIST_DIR}/cross_compile_win32.cmake)
  set_tests_properties(slumbrix_plugin_win32 PROPERTIES TIMEOUT 600)
endif()
