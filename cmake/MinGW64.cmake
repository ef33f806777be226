# Cross-building for 64-bit Windows on Debian with MinGW-w64 (its posix thread model, which the
# C++ library's threads and mutexes need). scripts/build-windows.sh passes this file, and the
# folder of the target libraries it built (LUMASIL_WINDOWS_PREFIX), to CMake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMASIL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMASIL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMASIL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMASIL_MINGW}-windres)
set(CMAKE_AR ${LUMASIL_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${LUMASIL_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers for the target come from MinGW's folder and from the prefix of the
# libraries built from Debian's sources; programs (cmake, juceaide) from the build machine.
set(LUMASIL_WINDOWS_PREFIX "$ENV{LUMASIL_WINDOWS_PREFIX}" CACHE PATH
    "Folder of the target libraries (libjpeg, libpng, GoogleTest) built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${LUMASIL_MINGW} ${LUMASIL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first: the programs then load only the system's own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib)

# The C and C++ runtimes and the thread library linked in, so that nothing of MinGW's has to be
# shipped beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# zlib from libz-mingw-w64-dev, whose import library would otherwise win over the static one.
set(ZLIB_LIBRARY /usr/${LUMASIL_MINGW}/lib/libz.a CACHE FILEPATH "zlib for the target")
set(ZLIB_INCLUDE_DIR /usr/${LUMASIL_MINGW}/include CACHE PATH "zlib's headers for the target")
