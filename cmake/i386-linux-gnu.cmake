# 32-bit x86 build on an x86-64 Debian machine with the i386 multiarch packages
# (scripts/install-deps.sh --i386): the host compilers with -m32, libraries and
# pkg-config files from the i386 multiarch folders.
#   cmake -S . -B build-i386 --toolchain cmake/i386-linux-gnu.cmake
# CMAKE_SYSTEM_NAME stays unset: the machine runs the 32-bit programs itself, so this is
# no cross build and the build's own tools (the shader encoder) run where they are built.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# The flag that selects the target; the separately built test hosts and the SDK header
# checks, which are compiled apart from the project's targets, take it too.
set(GANTRY_TARGET_FLAGS -m32 CACHE STRING "Compiler flags that select the target architecture")
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
