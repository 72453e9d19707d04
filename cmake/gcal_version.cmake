# The one version of every program and of the plug-in: the project's version and, where built from a
# git checkout, the commit (git describe), so that two builds of one version can be told apart. It is
# a valid Debian upstream version (no '-'), so the package carries the same text.
set(GCAL_VERSION "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" describe --tags --always --dirty --abbrev=7
                    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE gcal_described
                    RESULT_VARIABLE gcal_describe_failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT gcal_describe_failed AND gcal_described)
        string(REGEX REPLACE "^v" "" gcal_described "${gcal_described}")
        string(REPLACE "-" "." gcal_described "${gcal_described}")
        if(gcal_described STREQUAL PROJECT_VERSION)
            set(GCAL_VERSION "${PROJECT_VERSION}")
        elseif(gcal_described MATCHES "^${PROJECT_VERSION}\\.")
            string(REGEX REPLACE "^${PROJECT_VERSION}\\." "${PROJECT_VERSION}+" GCAL_VERSION "${gcal_described}")
        else()
            set(GCAL_VERSION "${PROJECT_VERSION}+git.${gcal_described}")
        endif()
    endif()
    # A new commit configures again, so the version never lags behind the checkout.
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --git-path HEAD
                    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE gcal_head_file
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" symbolic-ref -q HEAD
                    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE gcal_head_ref
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(gcal_head_ref)
        execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --git-path "${gcal_head_ref}"
                        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE gcal_ref_file
                        ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    foreach(gcal_file IN ITEMS "${gcal_head_file}" "${gcal_ref_file}")
        if(gcal_file AND NOT IS_ABSOLUTE "${gcal_file}")
            set(gcal_file "${CMAKE_SOURCE_DIR}/${gcal_file}")
        endif()
        if(gcal_file AND EXISTS "${gcal_file}")
            set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${gcal_file}")
        endif()
    endforeach()
endif()
configure_file("${CMAKE_SOURCE_DIR}/cmake/gcal_version.h.in" "${CMAKE_BINARY_DIR}/generated/gcal_version.h" @ONLY)
