# SPDX-License-Identifier: GPL-3.0-or-later
# The publisher's public keys a package pins: every *.pem of a folder, each of which must
# be an Ed25519 public key in PEM, or the client would ship pinning a key it cannot use
# (or a private key would go out in the package). Included by packaging/CMakeLists.txt;
# the tests run it alone: cmake -DSOLVI_PUBLISHER_KEYS=DIR -P PublisherKeys.cmake
function(solvi_publisher_keys folder result)
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    file(GLOB keys "${folder}/*.pem")
    if(NOT keys)
        message(FATAL_ERROR "SOLVI_PUBLISHER_KEYS: ${folder} holds no *.pem key")
    endif()
    foreach(key IN LISTS keys)
        execute_process(COMMAND ${OPENSSL_PROGRAM} pkey -pubin -in ${key} -noout -text
                        OUTPUT_VARIABLE key_text ERROR_QUIET RESULT_VARIABLE key_unreadable)
        if(key_unreadable OR NOT key_text MATCHES "^ED25519 Public-Key:")
            message(FATAL_ERROR "SOLVI_PUBLISHER_KEYS: ${key} is not an Ed25519 public key in PEM "
                                "(\"-----BEGIN PUBLIC KEY-----\"); a private key never goes into the package")
        endif()
    endforeach()
    set(${result} ${keys} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    solvi_publisher_keys("${SOLVI_PUBLISHER_KEYS}" keys)
    message(STATUS "publisher keys: ${keys}")
endif()
