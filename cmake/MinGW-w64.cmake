# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix thread model,
# so std::thread and std::mutex work as on Linux).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QZ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QZ_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW sysroot and from the prefix of the
# libraries built for Windows (below); programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Windows test programs run here under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# JUCE's CMake package is the build machine's (architecture independent).
file(GLOB QZ_JUCE_PACKAGE_DIR /usr/lib/*/cmake/JUCE-*)
set(JUCE_DIR "${QZ_JUCE_PACKAGE_DIR}" CACHE PATH "JUCE's CMake package")

# The static libraries built for Windows (scripts/build-windows).
if(QZ_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${QZ_WINDOWS_DEPS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QZ_WINDOWS_DEPS)
