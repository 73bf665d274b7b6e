# The Debian package made from this build: its contents, the validators and lintian, and the installed program
# starting from its unpacked tree. Only for the optimised build: a package of sanitizer binaries means nothing.
if(NOT RFDESK_SANITIZE)
  add_test(NAME package_contents
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_package.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(package_contents PROPERTIES TIMEOUT 600)
endif()
