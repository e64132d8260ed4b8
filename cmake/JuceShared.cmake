# The JUCE modules are compiled exactly once, into one static library that every
# executable links. A module linked into two targets of the same executable would
# give two copies of its globals (silent ODR violations), so nothing else may link
# a juce:: module target directly.
add_library(solvi_juce STATIC)

target_link_libraries(solvi_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS   # Debian's JUCE decodes PNG and JPEG with the system libraries
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags)

target_compile_definitions(solvi_juce
    PUBLIC
        JUCE_USE_CURL=0                 # our own transport speaks to libcurl directly
        JUCE_WEB_BROWSER=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_DISPLAY_SPLASH_SCREEN=0    # the project is GPL-3.0-or-later
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Consumers see the modules' headers and settings but none of their sources.
target_include_directories(solvi_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:solvi_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(solvi_juce
    INTERFACE $<TARGET_PROPERTY:solvi_juce,COMPILE_DEFINITIONS>)

# JUCE's own sources are not held to our warning level.
set_target_properties(solvi_juce PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
