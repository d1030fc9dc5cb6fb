# Compiles each of HEADERS on its own with gcc and FLAGS; fails on the first that does not compile.
foreach(header IN LISTS HEADERS)
  execute_process(COMMAND gcc ${FLAGS} ${header} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${header} does not compile as C11:\n${errors}")
  endif()
  message(STATUS "${header}: compiles as C11")
endforeach()
