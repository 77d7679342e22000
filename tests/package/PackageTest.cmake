# Builds examples/package's program outside the tree and runs it.
#   MODE=find_package  install BUILD_DIR into WORK/prefix, configure with CMAKE_PREFIX_PATH
#   MODE=pkg-config    the same prefix, built by examples/package/build-with-pkg-config.sh
#   MODE=subdirectory  configure with GANTRY_SOURCE_DIR=SOURCE_DIR (the tree as a
#                      subdirectory) and run the program on LIBRARY
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(prefix ${WORK}/prefix)
set(example ${SOURCE_DIR}/examples/package)
set(toolchain)
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
set(configure ${CMAKE_COMMAND} -G Ninja -S ${example} -B ${WORK}/build -DCMAKE_CXX_COMPILER=${CXX}
              -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_CXX_FLAGS=${FLAGS}" ${toolchain})

if(MODE STREQUAL "subdirectory")
  run(${configure} -DGANTRY_SOURCE_DIR=${SOURCE_DIR} ${SANITIZER_OPTIONS})
  run(${CMAKE_COMMAND} --build ${WORK}/build --target minimal-effect -j 4)
  run(${WORK}/build/minimal-effect ${LIBRARY})
  message("minimal-effect: ${run_output}")
  return()
endif()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(page gantry-render.1 gantry-encode-shader.1)
  if(NOT EXISTS ${prefix}/share/man/man1/${page})
    message(FATAL_ERROR "the man page ${page} is not installed")
  endif()
endforeach()
if(MODE STREQUAL "find_package")
  run(${configure} -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${WORK}/build)
  run(${WORK}/build/minimal-effect)
  message("minimal-effect: ${run_output}")
  return()
endif()

# pkg-config: examples/package/build-with-pkg-config.sh, as README shows it.
set(ENV{CXX} ${CXX})
set(ENV{CXXFLAGS} "${FLAGS}")
run(sh ${example}/build-with-pkg-config.sh ${prefix} ${WORK}/out)
message("minimal-effect: ${run_output}")
