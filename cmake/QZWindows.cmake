# What a Windows build needs beyond the shared sources: static image libraries
# and a module and programs that load no DLL but Windows' own.

foreach(library png16 jpeg z)
    find_library(QZ_${library}_STATIC NAMES lib${library}.a)
    if(NOT QZ_${library}_STATIC)
        message(FATAL_ERROR "lib${library}.a not found: scripts/build-windows builds the Windows libraries")
    endif()
    list(APPEND QZ_WINDOWS_IMAGE_LIBRARIES "${QZ_${library}_STATIC}")
endforeach()

# JUCE's JPEG loader reads the library's internal header too.
find_path(QZ_JPEGINT_DIR jpegint.h)
find_path(QZ_PNG_INCLUDE_DIR png.h)
if(NOT QZ_JPEGINT_DIR OR NOT QZ_PNG_INCLUDE_DIR)
    message(FATAL_ERROR "libjpeg or libpng headers not found: scripts/build-windows installs them")
endif()
set(QZ_WINDOWS_IMAGE_INCLUDE_DIRS "${QZ_JPEGINT_DIR}" "${QZ_PNG_INCLUDE_DIR}")

# libgcc, libstdc++ and winpthread linked in, so a user needs no MinGW DLLs.
target_link_options(qz_juce INTERFACE -static)
