# The product is built in layers, one folder each, and a layer uses only the
# layers below it: the window reaches the lines through the tuner, the bus
# master and the port, never the other way round. tandrel_check_layers() holds
# every configuration to that, so that a shortcut upwards stops the build at
# once instead of growing into a cycle.

# The folder under ROOT that PATH lies in, or "" for ROOT itself and outside it.
function(tandrel_folder_of path root out)
    cmake_path(IS_PREFIX root "${path}" NORMALIZE inside)
    set(folder "")
    if(inside)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${root}" OUTPUT_VARIABLE relative)
        string(REGEX MATCH "^[^/]+" folder "${relative}")
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# Every target defined in DIRECTORY and the directories added below it.
function(tandrel_targets_under directory out)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        tandrel_targets_under("${subdirectory}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# tandrel_check_layers(ROOT LAYER...): the LAYERs are folders under ROOT,
# lowest first. A layer's targets may link only targets of its own folder or of
# a layer before it, and its sources may include only headers from those
# folders (as "folder/header.h", the form every source here uses). Folders
# that are not layers (the tests, the stand-ins for hardware, the benchmarks)
# sit above them all and are not held to it.
function(tandrel_check_layers root)
    set(layers ${ARGN})
    set(faults "")

    tandrel_targets_under("${CMAKE_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(directory ${target} SOURCE_DIR)
        tandrel_folder_of("${directory}" "${root}" folder)
        list(FIND layers "${folder}" rank)
        if(rank EQUAL -1)
            continue()
        endif()
        get_target_property(linked ${target} LINK_LIBRARIES)
        get_target_property(passed_on ${target} INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS linked passed_on)
            # A static library passes its private links on as $<LINK_ONLY:...>.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" item "${item}")
            if(NOT TARGET "${item}")
                continue()
            endif()
            get_target_property(imported ${item} IMPORTED)
            if(imported)
                continue()
            endif()
            get_target_property(item_directory ${item} SOURCE_DIR)
            tandrel_folder_of("${item_directory}" "${root}" item_folder)
            list(FIND layers "${item_folder}" item_rank)
            if(item_rank EQUAL -1 OR item_rank GREATER rank)
                list(APPEND faults "${folder}: ${target} links ${item} of ${item_folder}/, which lies above it")
            endif()
        endforeach()
    endforeach()

    foreach(folder IN LISTS layers)
        list(FIND layers "${folder}" rank)
        file(GLOB_RECURSE sources "${root}/${folder}/*.h" "${root}/${folder}/*.cpp")
        foreach(source IN LISTS sources)
            file(STRINGS "${source}" includes REGEX "^#include \"[A-Za-z0-9_]+/")
            foreach(line IN LISTS includes)
                string(REGEX MATCH "\"([A-Za-z0-9_]+)/" _ "${line}")
                set(included ${CMAKE_MATCH_1})
                list(FIND layers "${included}" included_rank)
                if(included_rank EQUAL -1 OR included_rank GREATER rank)
                    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${root}" OUTPUT_VARIABLE shown)
                    list(APPEND faults "${folder}: ${shown} includes ${included}/, which lies above it")
                endif()
            endforeach()
        endforeach()
    endforeach()

    if(faults)
        # A private link is seen twice: linked, and passed on as $<LINK_ONLY:...>.
        list(REMOVE_DUPLICATES faults)
        list(JOIN faults "\n  " listed)
        list(JOIN layers ", " order)
        message(FATAL_ERROR "A layer reaches up (the layers, lowest first: ${order}):\n  ${listed}")
    endif()
endfunction()
