# The project's warnings: one list for the project's targets (gantry_warnings), the fuzz
# targets and the programs compiled apart from the targets (the SDK header checks and hosts).
# GANTRY_WERROR turns them into errors; CI builds with it, users' builds do not by default.
set(GANTRY_WARNING_FLAGS -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic)
option(GANTRY_WERROR "Treat the project's warnings as errors" OFF)

function(gantry_warnings target)
  target_compile_options(${target} PRIVATE ${GANTRY_WARNING_FLAGS} $<$<BOOL:${GANTRY_WERROR}>:-Werror>)
endfunction()
