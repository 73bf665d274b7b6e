rfdesk_add_test(tst_home SOURCES tst_home.cpp)

# --help and --version are answered before the GUI platform starts: no display, no platform plug-in.
foreach(flag help version)
  add_test(NAME rfdesk_${flag}_without_display
           COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                   $<TARGET_FILE:rfdesk> --${flag})
endforeach()
set_tests_properties(rfdesk_help_without_display PROPERTIES PASS_REGULAR_EXPRESSION "--simulate")
set_tests_properties(rfdesk_version_without_display PROPERTIES PASS_REGULAR_EXPRESSION "Rfdesk ${PROJECT_VERSION}")
rfdesk_add_test(tst_receiver_scanner SOURCES tst_receiver_scanner.cpp view_test_support.h LIBS rfdesk_sim)
rfdesk_add_test(tst_binding SOURCES tst_binding.cpp)
rfdesk_add_test(tst_device_arrangement SOURCES tst_device_arrangement.cpp view_test_support.h LIBS rfdesk_sim
                PARTS slots document)

# The screen tour walks every reachable screen offscreen; its pictures go to a temporary folder.
add_test(NAME screen_tour COMMAND $<TARGET_FILE:screen_tour>)
set_tests_properties(screen_tour PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LOCALAPPDATA=${CMAKE_BINARY_DIR}/test-appdata/screen_tour;ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  TIMEOUT 300)
rfdesk_add_test(tst_analysis_rules SOURCES tst_analysis_rules.cpp)
rfdesk_add_test(tst_frequency_analysis SOURCES tst_frequency_analysis.cpp view_test_support.h LIBS rfdesk_sim)
rfdesk_add_test(tst_monitor_page SOURCES tst_monitor_page.cpp view_test_support.h LIBS rfdesk_sim)
rfdesk_add_test(tst_lines_on_screen SOURCES tst_lines_on_screen.cpp view_test_support.h LIBS rfdesk_sim)
rfdesk_add_test(tst_control_dialog SOURCES tst_control_dialog.cpp view_test_support.h LIBS rfdesk_sim)
rfdesk_add_test(tst_layout SOURCES tst_layout.cpp layout_check.h view_test_support.h LIBS rfdesk_sim)
rfdesk_add_test(tst_analysis_layout SOURCES tst_analysis_layout.cpp view_test_support.h LIBS rfdesk_sim)
rfdesk_add_test(tst_spectrum_plot SOURCES tst_spectrum_plot.cpp)
