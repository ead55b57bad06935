# Helpers for deliverables and test programs.

# A shared library deliverable: the file name is the target name plus ".so", without a prefix,
# so the masks the system searches with ("thd*", "rpt*", "dllQuarry*") find it.
function(orbisk_shared_library name)
    add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
endfunction()

# dllRovenna is made of many areas (bss/, app/, beacon/, tie_base/, kanagom/, device/, ...).
# Each area adds its sources and libraries with this function; the first call creates the target.
function(orbisk_rovenna_sources)
    cmake_parse_arguments(R "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT TARGET dllRovenna)
        orbisk_shared_library(dllRovenna)
        target_link_libraries(dllRovenna PUBLIC libBasis)
        target_compile_definitions(dllRovenna PRIVATE ROVENNA_BUILDING)
    endif()
    target_sources(dllRovenna PRIVATE ${R_SOURCES})
    if(R_LIBS)
        target_link_libraries(dllRovenna PUBLIC ${R_LIBS})
    endif()
endfunction()

# One GoogleTest program per area: tests/<area>/ builds test_<area>.
function(orbisk_test_program name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE orbisk_test_support GTest::gtest_main GTest::gmock ${T_LIBS})
    if(ORBISK_PCH)
        target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORBISK_SHARED_DATA=${ORBISK_SHARED_DATA}")
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt, so that new areas, plug-ins,
# tools, tests and fuzz targets join the build without touching their parent.
function(orbisk_add_subfolders)
    file(GLOB _dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir IN LISTS _dirs)
        if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
