rfdesk_add_test(tst_sim_engine SOURCES tst_sim_engine.cpp LIBS rfdesk_sim)
rfdesk_add_test(tst_sim_line SOURCES tst_sim_line.cpp LIBS rfdesk_sim)
rfdesk_add_test(tst_sim_server SOURCES tst_sim_server.cpp LIBS rfdesk_sim)
# The server test also drives the program itself.
target_compile_definitions(tst_sim_server PRIVATE RFDESK_SIM_PROGRAM="$<TARGET_FILE:rfdesk-sim>")
add_dependencies(tst_sim_server rfdesk-sim)
