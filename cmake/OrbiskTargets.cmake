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

# The Qt modules a target reaches through its links, direct or through other targets of the tree:
# Core, Gui and Widgets, as far as they are linked.
function(_orbisk_qt_modules target out)
    set(found "")
    set(seen "")
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        # Qt's targets are known by name: outside the folder that found Qt they are no targets.
        if(current MATCHES "^Qt6?::(Core|Gui|Widgets)$")
            list(APPEND found ${CMAKE_MATCH_1})
            continue()
        endif()
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(libs ${current} LINK_LIBRARIES)
        if(libs)
            list(APPEND pending ${libs})
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND pending ${interface})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Precompiled Qt headers for a library, plug-in or program built on Qt: call orbisk_qt_pch(<target>)
# once after its target_link_libraries. The headers are those of the Qt modules the target links
# (Core, Gui, Widgets); parsing them is most of the work of compiling a typical Qt source.
function(orbisk_qt_pch target)
    if(NOT ORBISK_PCH)
        return()
    endif()
    _orbisk_qt_modules(${target} modules)
    set(headers "")
    if("Core" IN_LIST modules)
        list(APPEND headers <QByteArray> <QDateTime> <QHash> <QList> <QMap> <QObject> <QPointer> <QString>
             <QStringList> <QTimer> <QVariant> <QVector>)
    endif()
    if("Gui" IN_LIST modules)
        list(APPEND headers <QColor> <QFont> <QIcon> <QImage> <QPainter> <QPixmap>)
    endif()
    if("Widgets" IN_LIST modules)
        list(APPEND headers <QAction> <QComboBox> <QDialog> <QLabel> <QLayout> <QLineEdit> <QMenu> <QMessageBox>
             <QPushButton> <QWidget>)
    endif()
    if(headers)
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
endfunction()

# One GoogleTest program per area: tests/<area>/ builds test_<area>. Unless ORBISK_UNITY is off its
# sources are compiled in batches of ORBISK_UNITY_BATCH (a unity build), which spares parsing the
# same headers once per source. A source that cannot share a batch (it defines a name at file scope
# that another source of the program defines too) is named under SEPARATE as well as under
# SOURCES. Precompiled headers pay only where a program still has two or more compilations.
# PROPERTIES are set on each of its tests (a fixture they need, say).
function(orbisk_test_program name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;SEPARATE;PROPERTIES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE orbisk_test_support GTest::gtest_main GTest::gmock ${T_LIBS})
    list(LENGTH T_SOURCES sources)
    set(compilations ${sources})
    if(ORBISK_UNITY)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORBISK_UNITY_BATCH})
        list(LENGTH T_SEPARATE separate)
        if(T_SEPARATE)
            set_source_files_properties(${T_SEPARATE} TARGET_DIRECTORY ${name}
                                        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
        math(EXPR compilations "(${sources} - ${separate} + ${ORBISK_UNITY_BATCH} - 1) / ${ORBISK_UNITY_BATCH} + ${separate}")
    endif()
    if(ORBISK_PCH AND compilations GREATER 1)
        target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>)
        orbisk_qt_pch(${name})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen ${T_PROPERTIES})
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
