# Shared precompiled headers: every Qt-heavy target takes the same set so rebuilds after a one-file change stay quick.
set(RFDESK_CORE_PCH <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QTimer> <QtCore/QPointer> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <functional> <memory> <optional> <vector> <qcoro/qcorotask.h>)
set(RFDESK_UI_PCH ${RFDESK_CORE_PCH} <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QBoxLayout> <QtGui/QPainter>)

# rfdesk_add_test(<name> SOURCES ... [LIBS ...] [PARTS ...]): one Qt Test executable registered with CTest, run
# offscreen with its own settings folder so no test touches the user's files. With PARTS the program is registered
# once per part, as <name>_<part> given the part as its first argument, so that CTest runs the parts side by side.
# Sources are relative to the list file that calls it.
function(rfdesk_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PARTS" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/" REGEX "^[^/]")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE rfdesk_ui Qt6::Test ${T_LIBS})
  if(TARGET rfdesk_test_pch)
    target_precompile_headers(${name} REUSE_FROM rfdesk_test_pch)
    # A test includes its own moc output, so the generated file of the target is empty; with the shared header
    # loaded it would still cost seconds, in every test program.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(NOT T_PARTS)
    set(T_PARTS "<whole>")
  endif()
  foreach(part IN LISTS T_PARTS)
    if(part STREQUAL "<whole>")
      set(test ${name})
      set(part)
    else()
      set(test ${name}_${part})
    endif()
    add_test(NAME ${test} COMMAND ${name} ${part})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LOCALAPPDATA=${CMAKE_BINARY_DIR}/test-appdata/${test};ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1"
      TIMEOUT 300)
  endforeach()
endfunction()

# Unity builds: a cold build of a library parses Qt's headers and instantiates the same templates once per batch of
# sources instead of once per source. Twelve to a batch keeps both cores busy and an edit recompiling a dozen files.
# A source whose file-local helpers share a name with another source's (every file's own `logger()`, a few small
# helpers) is compiled on its own. RFDESK_UNITY=OFF compiles every source on its own, to find a file that only builds
# thanks to a neighbour's includes.
option(RFDESK_UNITY "Compile the libraries' sources in batches" ON)
set(RFDESK_UNITY_ALONE
    sim/sim_line.cpp src/coordination/frequency_planner.cpp src/orvik_connect/serial_line.cpp
    src/providers/orvik_channel_notifier_sweep.cpp)
function(rfdesk_unity_build)
  if(NOT RFDESK_UNITY)
    return()
  endif()
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(alone)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
      file(STRINGS ${path} own_logger REGEX "^(const )?VyLogger& (logger|log)\\(\\)")
      if(own_logger OR relative IN_LIST RFDESK_UNITY_ALONE)
        list(APPEND alone ${path})
      endif()
    endforeach()
    if(alone)
      set_source_files_properties(${alone} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
