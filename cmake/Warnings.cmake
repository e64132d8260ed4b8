# Our own code builds with warnings as errors; JUCE and the system headers do not.
# The option is declared before it is read, so the first configure already has it.
option(SOLVI_WERROR "Treat warnings in the project's own code as errors" ON)
add_library(solvi_warnings INTERFACE)
target_compile_options(solvi_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers
    $<$<BOOL:${SOLVI_WERROR}>:-Werror>)

# A sanitizer build (./run asan, ./run tsan) instruments the project's own code. JUCE stays
# as it is, except under ThreadSanitizer: it must see every access to memory that threads
# share, and JUCE's threads, pools and locks are those of our jobs.
set(SOLVI_SANITIZE "" CACHE STRING "Sanitizers for the project's own code, e.g. address,undefined")
if(SOLVI_SANITIZE)
    target_compile_options(solvi_warnings INTERFACE -fsanitize=${SOLVI_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(solvi_warnings INTERFACE -fsanitize=${SOLVI_SANITIZE})
    if(SOLVI_SANITIZE MATCHES "thread")
        target_compile_options(solvi_juce PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    endif()
endif()
