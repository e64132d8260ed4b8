# Embedded resources of the user interface: the Inter typefaces and the icons.
# The typefaces are Debian's fonts-inter; they are copied under the resource names the
# look and feel asks for, so the generated identifiers do not depend on Debian's file names.
set(SOLVI_FONT_SOURCE_DIR /usr/share/fonts/opentype/inter)
set(SOLVI_FONT_STAGING_DIR ${CMAKE_BINARY_DIR}/resources/fonts)

set(solvi_embedded_fonts)
foreach(pair "Light;InterLight" "Regular;InterRegular" "Medium;InterMedium"
             "SemiBold;InterSemiBold" "Bold;InterBold")
    list(GET pair 0 style)
    list(GET pair 1 resourceName)
    set(source ${SOLVI_FONT_SOURCE_DIR}/Inter-${style}.otf)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: install the Debian package fonts-inter")
    endif()
    configure_file(${source} ${SOLVI_FONT_STAGING_DIR}/${resourceName}.ttf COPYONLY)
    list(APPEND solvi_embedded_fonts ${SOLVI_FONT_STAGING_DIR}/${resourceName}.ttf)
endforeach()

file(GLOB solvi_embedded_icons CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)

juce_add_binary_data(solvi_resources
    HEADER_NAME SolviResources.h
    NAMESPACE SolviResources
    SOURCES ${solvi_embedded_fonts} ${solvi_embedded_icons})
