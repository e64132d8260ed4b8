# Our own code builds with warnings as errors; JUCE and the system headers do not.
add_library(solvi_warnings INTERFACE)
target_compile_options(solvi_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers
    $<$<BOOL:${SOLVI_WERROR}>:-Werror>)
option(SOLVI_WERROR "Treat warnings in the project's own code as errors" ON)
