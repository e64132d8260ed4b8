# The program is built as layers, one static library per folder (or per folder group),
# each linking only the layers below it:
#   common → platform → diagnostics → settings, network → crash upload, catalog, update
#   → products → toolkit → screens → app;  products → cli
# Each layer's folder says which layer its files belong to. The include check
# (tools/IncludeLayers.cpp, run by ./run test) reads the list this file writes and fails
# when a file includes from a layer that its own does not link.

# solvi_layer(<target> FOLDER <folder> [EXECUTABLE] SOURCES <file>... BELOW <layer>...
#             [LIBRARIES <library>...])
# BELOW names the layers the folder's files may include; LIBRARIES the outside libraries.
function(solvi_layer target)
    cmake_parse_arguments(LAYER "EXECUTABLE" "FOLDER" "SOURCES;BELOW;LIBRARIES" ${ARGN})
    if(LAYER_EXECUTABLE)
        add_executable(${target} ${LAYER_SOURCES})
        target_link_libraries(${target} PRIVATE ${LAYER_BELOW} ${LAYER_LIBRARIES} solvi_warnings)
    else()
        add_library(${target} STATIC ${LAYER_SOURCES})
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${LAYER_BELOW} ${LAYER_LIBRARIES} PRIVATE solvi_warnings)
    endif()
    string(JOIN "," below ${LAYER_BELOW})
    set_property(GLOBAL APPEND PROPERTY SOLVI_LAYERS "${target} ${LAYER_FOLDER} ${below}")
endfunction()

# One line per layer: "<target> <folder> <layer>,<layer>,…", for the include check.
function(solvi_write_layers file)
    get_property(layers GLOBAL PROPERTY SOLVI_LAYERS)
    string(JOIN "\n" text ${layers})
    file(GENERATE OUTPUT ${file} CONTENT "${text}\n")
endfunction()
