# Fails when a folder includes a header of a folder above it. Each pair names the lower folder
# first: no source or header below the lower folder may include one of the higher folder.
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
set(_pairs
    magma:ptolemaios
    kanagom:tie_deps
    app:bss
    tracking_hardware:vehicles)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

set(_against "")
foreach(_pair IN LISTS _pairs)
    string(REPLACE ":" ";" _pair "${_pair}")
    list(GET _pair 0 _lower)
    list(GET _pair 1 _higher)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${_lower}" OR NOT IS_DIRECTORY "${SOURCE_DIR}/${_higher}")
        message(FATAL_ERROR "check_layers: no folder ${_lower}/ or ${_higher}/ in ${SOURCE_DIR}")
    endif()
    file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${_lower}/*.h" "${SOURCE_DIR}/${_lower}/*.hpp"
         "${SOURCE_DIR}/${_lower}/*.cpp" "${SOURCE_DIR}/${_lower}/*.inl")
    foreach(_file IN LISTS _files)
        # A path relative to the lower folder ("../ptolemaios/") reaches the higher one as well.
        file(STRINGS "${SOURCE_DIR}/${_file}" _includes
             REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*${_higher}/")
        foreach(_include IN LISTS _includes)
            string(STRIP "${_include}" _include)
            list(APPEND _against "${_file}: ${_include} (${_lower}/ lies below ${_higher}/)")
        endforeach()
    endforeach()
endforeach()

if(_against)
    list(LENGTH _against _count)
    list(JOIN _against "\n  " _text)
    message(FATAL_ERROR "${_count} include(s) against the layers:\n  ${_text}")
endif()
list(LENGTH _pairs _count)
message(STATUS "check_layers: ${_count} pairs, every include runs downward")
