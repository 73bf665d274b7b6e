# Shared precompiled headers: every Qt-heavy target takes the same set so rebuilds after a one-file change stay quick.
set(RFDESK_CORE_PCH <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QTimer> <QtCore/QPointer> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <functional> <memory> <optional> <vector> <qcoro/qcorotask.h>)
set(RFDESK_UI_PCH ${RFDESK_CORE_PCH} <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QBoxLayout> <QtGui/QPainter>)

# rfdesk_add_test(<name> SOURCES ... [LIBS ...]): one Qt Test executable registered with CTest, run offscreen
# with its own settings folder so no test touches the user's files.
# Sources are relative to the list file that calls it.
function(rfdesk_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/" REGEX "^[^/]")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE rfdesk_ui Qt6::Test ${T_LIBS})
  if(TARGET rfdesk_test_pch)
    target_precompile_headers(${name} REUSE_FROM rfdesk_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LOCALAPPDATA=${CMAKE_BINARY_DIR}/test-appdata/${name};ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1"
    TIMEOUT 300)
endfunction()
