# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzing, as the libraries we build on do it: libFuzzer targets over the code that reads what
# comes from outside (tests/fuzz). The normal build runs each target over its seed corpus once,
# as a test. With SOLVI_FUZZ (clang only; ./run fuzz) libFuzzer drives them, and everything is
# built with its coverage and with AddressSanitizer and UBSan; only the targets need building.
option(SOLVI_FUZZ "Build the fuzz targets for libFuzzer, with AddressSanitizer and UBSan (clang)" OFF)

if(SOLVI_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SOLVI_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()

    # The sanitizer build's own switch instruments the project's code; included before
    # cmake/Warnings.cmake, this value stands in for the cached one there. JUCE is
    # instrumented as well: its XML, SVG, image and text-layout code is much of what the
    # targets reach, and its coverage is what leads the fuzzer through it.
    set(SOLVI_SANITIZE "fuzzer-no-link,address,undefined")
    target_compile_options(solvi_juce PRIVATE -fsanitize=${SOLVI_SANITIZE} -fno-omit-frame-pointer)
endif()
