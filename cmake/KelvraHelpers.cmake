# Adds every listed (or, without arguments, every) subfolder that has a CMakeLists.txt,
# so that a subsystem joins the build by existing.
function(kr_add_subdirectories)
  set(dirs ${ARGN})
  if(NOT dirs)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    set(dirs ${children})
  endif()
  foreach(dir IN LISTS dirs)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Test executables stay out of the program's folder.
set(KR_TEST_DIR ${CMAKE_BINARY_DIR}/tests)

# kr_add_gtest(<name> SOURCES ... LIBS ... [SOUND] [LABELS ...] [TIMEOUT s])
# SOUND marks a test that needs the private test sound server (scripts/with-test-sound-server.sh).
function(kr_add_gtest name)
  cmake_parse_arguments(T "SOUND" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KR_TEST_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels ${T_LABELS})
  add_test(NAME ${name} COMMAND ${name})
  if(T_SOUND)
    list(APPEND labels sound)
    # Tests of one run share the server's kr_mic and kr_speakers: two at once would hear each other.
    # They also time real-time audio and count threads, so they run with nothing else beside them.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK kr_sound_server RUN_SERIAL TRUE)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${labels}"
    ENVIRONMENT "KR_BIN_DIR=${KR_BIN_DIR};KR_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()

find_package(GTest REQUIRED)
