# gantry_encode_shader(<target> <shader-file> NAME <identifier> [HEADER <header>])
#
# Encodes a GLSL file at build time with gantry-encode-shader into a C++ header that
# defines <identifier> (the encoded text), <identifier>Length, <identifier>DecodedLength
# and <identifier>Check, the four values CreateShader takes for a stage. The header is
# made again whenever the shader file or the encoder changes; <target> gets it as a
# source and its folder on the include path, so its code includes "<header>" (default:
# the shader's file name with every '.' made '_', plus ".h": "blur.frag" gives
# "blur_frag.h"; a header name may have a folder part, "encoded/blur_frag.h").
#
# The encoder is the executable target Gantry::encode-shader: the installed tool after
# find_package(Gantry), the one built alongside in a build that has Gantry as a
# subdirectory.
function(gantry_encode_shader target shader)
  cmake_parse_arguments(ENC "" "NAME;HEADER" "" ${ARGN})
  if(NOT ENC_NAME)
    message(FATAL_ERROR "gantry_encode_shader(${target} ${shader}): NAME <identifier> is required")
  endif()
  if(ENC_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gantry_encode_shader: unexpected arguments ${ENC_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(source ${shader} ABSOLUTE)
  get_filename_component(file_name ${shader} NAME)
  set(header ${ENC_HEADER})
  if(NOT header)
    string(REPLACE "." "_" header ${file_name})
    set(header ${header}.h)
  endif()
  # One folder per target, so that two targets of a folder may encode the same file.
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/gantry-encoded/${target})
  set(output ${include_dir}/${header})
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND $<TARGET_FILE:Gantry::encode-shader> --header --name ${ENC_NAME} -o ${output} ${source}
    DEPENDS ${source} Gantry::encode-shader
    COMMENT "Encoding ${file_name} into ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_include_directories(${target} PRIVATE ${include_dir})
endfunction()
