# Warning flags for the project's own targets (never for JUCE or system headers).
function(tarvex_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(TARVEX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A static library needs at least one source: give an empty list a generated stub.
macro(tarvex_nonempty var)
    if(NOT ${var})
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp "")
        set(${var} ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
    endif()
endmacro()
