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

# Code that goes into a plug-in binary is compiled with hidden visibility, so that none
# of its names can be bound to another plug-in's function or variable of the same name
# in a host that loads several plug-ins into one process.
function(tarvex_hidden_visibility target)
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The names a plug-in library of each format exports: its entry points (the LV2 library holds
# the UI too). A library of a format not listed here gets no version script.
set(TARVEX_ENTRY_POINTS_VST3 GetPluginFactory ModuleEntry ModuleExit)
set(TARVEX_ENTRY_POINTS_LV2 lv2_descriptor lv2ui_descriptor)

# The plug-in libraries of a JUCE plug-in target export their format's entry points only.
# Nothing that comes from a static library (our engine and core, the plug-in's shared code
# with JUCE's module code) is exported, and a version script makes local what the wrapper's
# own objects would still export: the instances of the standard library's templates, whose
# namespace keeps default visibility under -fvisibility=hidden. The export test in
# tests/plugin checks the built libraries against the same lists.
# The Standalone is an executable and keeps its usual link.
function(tarvex_export_entry_points_only plugin_target)
    get_target_property(wrappers ${plugin_target} JUCE_ACTIVE_PLUGIN_TARGETS)
    foreach(wrapper IN LISTS wrappers)
        get_target_property(type ${wrapper} TYPE)
        if(NOT type STREQUAL "MODULE_LIBRARY" AND NOT type STREQUAL "SHARED_LIBRARY")
            continue()
        endif()
        tarvex_hidden_visibility(${wrapper})
        target_link_options(${wrapper} PRIVATE "LINKER:--exclude-libs,ALL")
        get_target_property(kind ${wrapper} JUCE_TARGET_KIND_STRING)
        if(NOT DEFINED TARVEX_ENTRY_POINTS_${kind})
            continue()
        endif()
        set(names ${TARVEX_ENTRY_POINTS_${kind}})
        list(JOIN names "; " globals)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${wrapper}_exports.map)
        file(WRITE ${script} "{\n  global: ${globals};\n  local: *;\n};\n")
        target_link_options(${wrapper} PRIVATE "LINKER:--version-script=${script}")
        set_property(TARGET ${wrapper} APPEND PROPERTY LINK_DEPENDS ${script})
    endforeach()
endfunction()
