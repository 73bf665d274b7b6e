rfdesk_add_test(tst_home SOURCES tst_home.cpp)
