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
rfdesk_add_test(tst_device_arrangement SOURCES tst_device_arrangement.cpp view_test_support.h LIBS rfdesk_sim)
