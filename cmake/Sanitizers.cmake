if(RFDESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Leaks of system libraries that LeakSanitizer should not report, in every program of this build.
  add_library(rfdesk_lsan_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/lsan_default_suppressions.cpp)
  link_libraries(rfdesk_lsan_defaults)
endif()
