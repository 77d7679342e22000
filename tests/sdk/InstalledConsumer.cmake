# Installs the build into a fresh prefix, builds the SDK host against the installed headers
# and platform library alone, and runs it on the installed libGantry.so.
# Arguments: BUILD_DIR, PREFIX, CXX, SOURCE, and optionally PRELOAD.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${PREFIX} failed")
endif()
set(lib ${PREFIX}/lib)
if(NOT EXISTS ${lib}/libGantry.so)
  set(lib ${PREFIX}/lib64)
endif()
foreach(f include/Gantry/Gantry.h include/GantryPlatform/CGL.h)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "${f} is not installed")
  endif()
endforeach()
execute_process(COMMAND ${CXX} -std=c++11 -Wall -Wextra -Werror -pedantic ${EXTRA_FLAGS}
                        -I${PREFIX}/include ${SOURCE} -o ${PREFIX}/consumer
                        -L${lib} -lGantryPlatform -Wl,-rpath,${lib} -ldl
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer does not build against the installed SDK")
endif()
if(PRELOAD)
  set(ENV{LD_PRELOAD} ${PRELOAD})
endif()
execute_process(COMMAND ${PREFIX}/consumer ${lib}/libGantry.so calls RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer failed on the installed library (${rc})")
endif()
