# Embedded resources of the user interface: the Inter typefaces, the icons, the end-user
# licence agreement and the licensing information.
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

# The generated sources depend on the list of files, not on their contents, so an edited
# file reaches the build only through a new configure: every embedded file is made a
# configure dependency. Otherwise an edited agreement would be built with the old text, and
# nobody would be asked to accept the new one.
set(solvi_embedded_texts ${CMAKE_CURRENT_LIST_DIR}/eula.md ${CMAKE_CURRENT_LIST_DIR}/licensing.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${solvi_embedded_icons} ${solvi_embedded_texts})

juce_add_binary_data(solvi_resources
    HEADER_NAME SolviResources.h
    NAMESPACE SolviResources
    SOURCES ${solvi_embedded_fonts} ${solvi_embedded_icons} ${solvi_embedded_texts})
