rfdesk_add_test(tst_alert_rules SOURCES tst_alert_rules.cpp)
rfdesk_add_test(tst_alert_screens SOURCES tst_alert_screens.cpp ../views/view_test_support.h ../cli_process.h
                LIBS rfdesk_sim)
target_compile_definitions(tst_alert_screens PRIVATE RFDESK_CLI_PATH="$<TARGET_FILE:rfdesk-cli>")
add_dependencies(tst_alert_screens rfdesk-cli)
rfdesk_add_test(tst_cli_watch SOURCES tst_cli_watch.cpp ../cli_process.h LIBS rfdesk_sim)
target_compile_definitions(tst_cli_watch PRIVATE RFDESK_CLI_PATH="$<TARGET_FILE:rfdesk-cli>")
add_dependencies(tst_cli_watch rfdesk-cli)
rfdesk_add_test(tst_alert_announcer SOURCES tst_alert_announcer.cpp)
