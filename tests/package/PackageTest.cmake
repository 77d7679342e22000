# Builds examples/package's program outside the tree and runs it.
#   MODE=find_package  install BUILD_DIR into WORK/prefix, configure with CMAKE_PREFIX_PATH
#   MODE=pkg-config    the same prefix, compiled by hand from pkg-config's flags and the
#                      installed encoder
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

# pkg-config: the flags, the encoder and the library's path all come from gantry.pc.
file(GLOB_RECURSE pc_file ${prefix}/gantry.pc)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
find_program(PKG_CONFIG pkg-config REQUIRED)
run(${PKG_CONFIG} --cflags --libs gantry)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
foreach(var encoder library libdir)
  run(${PKG_CONFIG} --variable=${var} gantry)
  string(STRIP "${run_output}" ${var})
endforeach()
file(MAKE_DIRECTORY ${WORK}/encoded)
run(${encoder} --header --name kQuadVert -o ${WORK}/encoded/quad_vert.h ${SOURCE_DIR}/examples/effects/shaders/quad.vert)
run(${encoder} --header --name kInvertFrag -o ${WORK}/encoded/invert_frag.h ${SOURCE_DIR}/examples/minimal/invert.frag)
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run(${CXX} -std=c++11 ${flags} -I${WORK} "-DGANTRY_LIBRARY=\"${library}\"" ${SOURCE_DIR}/examples/minimal/MinimalEffect.cpp
    -o ${WORK}/minimal-effect ${pc_flags} -lGL -ldl -Wl,-rpath,${libdir})
run(${WORK}/minimal-effect)
message("minimal-effect: ${run_output}")
