# Fails unless the dynamic symbol table of LIBRARY defines exactly the three exported
# functions. Run as: cmake -DNM=<nm> -DLIBRARY=<libGantry.so> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(names)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; an empty version node would show as type A.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT names)
set(expected GetContextManagerGL GetGlobalLogger GetResourceManagerGL)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols of ${LIBRARY} are [${names}], expected [${expected}]")
endif()
message(STATUS "exports: ${names}")
