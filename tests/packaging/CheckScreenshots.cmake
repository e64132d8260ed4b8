# SPDX-License-Identifier: GPL-3.0-or-later
# Every screenshot the AppStream metainfo names is one of docs/screenshots, published under
# its file name: a picture renamed or removed there fails here.
#   cmake -DMETAINFO=<file> -DSCREENSHOTS=<folder> -P CheckScreenshots.cmake
file(STRINGS ${METAINFO} images REGEX "<image>")
if(NOT images)
    message(FATAL_ERROR "${METAINFO} names no screenshot")
endif()
foreach(line IN LISTS images)
    if(NOT line MATCHES "<image>https://[^<]+/([^/<]+)</image>")
        message(FATAL_ERROR "not an https address of a picture: ${line}")
    endif()
    if(NOT EXISTS ${SCREENSHOTS}/${CMAKE_MATCH_1})
        message(FATAL_ERROR "${CMAKE_MATCH_1} is not in ${SCREENSHOTS}")
    endif()
endforeach()
list(LENGTH images count)
message(STATUS "${count} screenshots, all in ${SCREENSHOTS}")
