# cmake -DROOT=DIR -P doc_links.cmake: every relative link and picture in the
# README, testbench/README.md and the pages of docs/ reaches a file that is
# there, and every #section it names is a heading of that file, as GitHub
# makes a heading's anchor. A page moved or a heading renamed shows up here
# instead of as a dead link at the reader's bench.

cmake_policy(VERSION 3.25)

# The anchors of FILE's headings: lower case, punctuation dropped, blanks as
# hyphens.
function(anchors_of file out)
    file(STRINGS "${file}" headings REGEX "^#+ ")
    set(anchors "")
    foreach(heading IN LISTS headings)
        string(REGEX REPLACE "^#+ +" "" anchor "${heading}")
        string(TOLOWER "${anchor}" anchor)
        string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
        string(REPLACE " " "-" anchor "${anchor}")
        list(APPEND anchors "${anchor}")
    endforeach()
    set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

file(GLOB pages "${ROOT}/README.md" "${ROOT}/testbench/README.md" "${ROOT}/docs/*.md")
set(dead "")
foreach(page IN LISTS pages)
    cmake_path(GET page PARENT_PATH folder)
    file(READ "${page}" text)
    # Code blocks hold commands, not links.
    string(REGEX REPLACE "```[^`]*```" "" text "${text}")
    # Square brackets would bend CMake's lists: the link's "](" becomes a
    # marker, and the other brackets go.
    string(REPLACE "](" "@link@(" text "${text}")
    string(REPLACE "[" "" text "${text}")
    string(REPLACE "]" "" text "${text}")
    string(REGEX MATCHALL "@link@\\([^) ]+\\)" links "${text}")
    foreach(link IN LISTS links)
        string(REGEX REPLACE "^@link@\\((.*)\\)$" "\\1" target "${link}")
        if(target MATCHES "^[a-z]+:")
            continue()
        endif()
        string(FIND "${target}" "#" hash)
        set(anchor "")
        if(hash EQUAL -1)
            set(path "${target}")
        else()
            string(SUBSTRING "${target}" 0 ${hash} path)
            math(EXPR after "${hash} + 1")
            string(SUBSTRING "${target}" ${after} -1 anchor)
        endif()
        if(path STREQUAL "")
            set(file "${page}")
        else()
            cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE file)
        endif()
        cmake_path(RELATIVE_PATH page BASE_DIRECTORY "${ROOT}" OUTPUT_VARIABLE shown)
        if(NOT EXISTS "${file}")
            list(APPEND dead "${shown}: ${target} (no such file)")
        elseif(anchor AND NOT IS_DIRECTORY "${file}")
            anchors_of("${file}" anchors)
            if(NOT anchor IN_LIST anchors)
                list(APPEND dead "${shown}: ${target} (no such heading)")
            endif()
        endif()
    endforeach()
endforeach()

if(dead)
    list(JOIN dead "\n  " listed)
    message(FATAL_ERROR "Dead links:\n  ${listed}")
endif()
list(LENGTH pages count)
message(STATUS "Every link of the ${count} pages holds")
