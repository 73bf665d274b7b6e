if(RFDESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Line tables are all a sanitizer report needs for its stack traces (file, line, inlined frames); full debug
  # information made a quarter of this build's compile time and larger objects for every link.
  add_compile_options(-g1)
  # Leaks of system libraries that LeakSanitizer should not report, in every program of this build.
  add_library(rfdesk_lsan_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/lsan_default_suppressions.cpp)
  link_libraries(rfdesk_lsan_defaults)
endif()
