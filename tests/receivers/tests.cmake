rfdesk_add_test(tst_orvik_channel SOURCES tst_orvik_channel.cpp scripted_link.h)
rfdesk_add_test(tst_orvik_wireless_system SOURCES tst_orvik_wireless_system.cpp LIBS rfdesk_sim)
rfdesk_add_test(tst_rfdesk_cli SOURCES tst_rfdesk_cli.cpp LIBS rfdesk_sim)
target_compile_definitions(tst_rfdesk_cli PRIVATE RFDESK_CLI_PATH="$<TARGET_FILE:rfdesk-cli>"
                                                  RFDESK_SIM_PATH="$<TARGET_FILE:rfdesk-sim>")
add_dependencies(tst_rfdesk_cli rfdesk-cli rfdesk-sim)
