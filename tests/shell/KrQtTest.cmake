# kr_add_qtest(<name> SOURCES ... LIBS ... [TIMEOUT s] [ENV VAR=value ...])
# A Qt Test program run offscreen, with the same environment as the project's other tests.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)

function(kr_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KR_TEST_DIR} AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KR_BIN_DIR=${KR_BIN_DIR};KR_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()
