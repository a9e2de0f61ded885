# One static library of JUCE modules, compiled once and linked by the plug-in,
# the host tool, the tests and the benchmarks.

# The engine's transforms are FFTW plans of its own (out of place, no buffering,
# so execution never allocates); JUCE's FFT is built on FFTW too, since its
# fallback locks on every call and allocates at large sizes.
find_library(QZ_FFTW3F_STATIC NAMES libfftw3f.a fftw3f)
find_path(QZ_FFTW3_INCLUDE_DIR fftw3.h)
if(NOT QZ_FFTW3F_STATIC OR NOT QZ_FFTW3_INCLUDE_DIR)
    message(FATAL_ERROR "FFTW (single precision, static) not found: install libfftw3-dev "
                        "(for Windows, scripts/build-windows builds it)")
endif()

add_library(qz_juce STATIC)

target_link_libraries(qz_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        "${QZ_FFTW3F_STATIC}")

target_compile_definitions(qz_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_DSP_USE_STATIC_FFTW=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:qz_juce,COMPILE_DEFINITIONS>)

target_include_directories(qz_juce
    SYSTEM PUBLIC
        "${QZ_FFTW3_INCLUDE_DIR}"
    INTERFACE
        $<TARGET_PROPERTY:qz_juce,INCLUDE_DIRECTORIES>)

# Debian's JUCE is repacked without its own zlib, libpng and libjpeg: it
# decodes images with the system's, which on Windows are static libraries
# built from Debian's sources (scripts/build-windows).
if(WIN32)
    include(cmake/QZWindows.cmake)
    target_link_libraries(qz_juce PUBLIC ${QZ_WINDOWS_IMAGE_LIBRARIES})
    target_include_directories(qz_juce SYSTEM PUBLIC ${QZ_WINDOWS_IMAGE_INCLUDE_DIRS})
elseif(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(qz_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

set_target_properties(qz_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)
