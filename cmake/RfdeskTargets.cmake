# Shared precompiled headers: every Qt-heavy target takes the same set so rebuilds after a one-file change stay quick.
set(RFDESK_CORE_PCH <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QTimer> <QtCore/QPointer> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <functional> <memory> <optional> <vector> <qcoro/qcorotask.h>)
set(RFDESK_UI_PCH ${RFDESK_CORE_PCH} <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QBoxLayout> <QtGui/QPainter>)

# Test code is compiled without optimisation in every build. The program's own code keeps the build's flags (the
# Release half still tests what ships, optimiser and all); the tests' sources are a third of a cold build, and at -O3
# they cost twice what they cost at -O0.
set(RFDESK_TEST_COMPILE_OPTIONS -O0)

# rfdesk_test_moc(<target> <source>...): a Qt Test source includes its own moc output ("tst_x.moc"). moc needs
# nothing but that source to write it: with the target's include paths, as CMake's automatic moc passes them, it
# reads some 850 headers for their macros and takes 2-3 s per test program instead of a few milliseconds. The output
# is the same as long as a test class's declaration uses no macro from those headers other than Qt's own keywords.
# The target's automatic moc is off, so a test source includes the .moc file for the classes it declares.
function(rfdesk_test_moc target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  foreach(source ${ARGN})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS ${source} lines REGEX "^#include \"[^\"/]+\\.moc\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" moc_name "${line}")
      add_custom_command(OUTPUT ${dir}/${moc_name}
                         COMMAND Qt6::moc --no-notes ${source} -o ${dir}/${moc_name}
                         DEPENDS ${source} Qt6::moc
                         COMMENT "moc ${moc_name}" VERBATIM)
      target_sources(${target} PRIVATE ${dir}/${moc_name})
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# rfdesk_own_headers_moc(): every target of this project that uses CMake's automatic moc runs it through
# moc_own_headers.sh, which drops the include paths outside the project (Qt's, QCoro's, the system's). The output is
# the same for every class here (compared header by header); a cold build's automatic moc went from about half a
# minute per library to under a second. Called once, after every target exists.
function(rfdesk_own_headers_moc)
  get_target_property(RFDESK_MOC Qt6::moc IMPORTED_LOCATION)
  set(wrapper ${PROJECT_BINARY_DIR}/moc_own_headers.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc_own_headers.sh.in ${wrapper}
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                  WORLD_EXECUTE @ONLY)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
  endwhile()
endfunction()

# rfdesk_add_test(<name> SOURCES ... [LIBS ...] [PARTS ...]): one Qt Test executable registered with CTest, run
# offscreen with its own settings folder so no test touches the user's files. With PARTS the program is registered
# once per part, as <name>_<part> given the part as its first argument, so that CTest runs the parts side by side.
# Sources are relative to the list file that calls it.
function(rfdesk_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PARTS" ${ARGN})
  list(TRANSFORM T_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/" REGEX "^[^/]")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE rfdesk_ui Qt6::Test ${T_LIBS})
  target_compile_options(${name} PRIVATE ${RFDESK_TEST_COMPILE_OPTIONS})
  rfdesk_test_moc(${name} ${T_SOURCES})
  if(TARGET rfdesk_test_pch)
    target_precompile_headers(${name} REUSE_FROM rfdesk_test_pch)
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
# A source whose file-local helpers share a name with another source's is compiled on its own. RFDESK_UNITY=OFF
# compiles every source on its own, to find a file that only builds thanks to a neighbour's includes.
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
    # gcc takes a source included into a batch for a header, and warns of every coroutine frame that holds a
    # file-local type as if that header were shared between sources.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(alone)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
      if(relative IN_LIST RFDESK_UNITY_ALONE)
        list(APPEND alone ${path})
      endif()
    endforeach()
    if(alone)
      set_source_files_properties(${alone} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
