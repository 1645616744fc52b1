# Every folder under src/ is one static library; its sources are picked up by glob so that
# adding a file needs no edit here.
set(KELVANE_WARNINGS -Wall -Wextra -Werror)
# GCC 12's optimiser reports std::string copies inside libstdc++ as out of bounds (GCC bugs
# 105329, 105651), and the string held in a std::variant as maybe uninitialised at -O3; they
# stay warnings there so that optimised builds still build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND KELVANE_WARNINGS -Wno-error=array-bounds -Wno-error=stringop-overflow
         -Wno-error=restrict -Wno-error=maybe-uninitialized)
endif()

# Precompiled headers: the Qt and test-framework headers dominate compile time.
set(KELVANE_PCH_CORE <QString> <QByteArray> <QVariant> <QDateTime> <QStringList> <string>
    <string_view> <vector> <memory> <optional> <functional> <map> <algorithm>)
set(KELVANE_PCH_WIDGETS ${KELVANE_PCH_CORE} <QWidget> <QDialog> <QLabel> <QPushButton>
    <QLineEdit> <QComboBox> <QCheckBox> <QMenu> <QAction> <QTimer> <QApplication>)
set(KELVANE_PCH_TESTS ${KELVANE_PCH_WIDGETS} <gtest/gtest.h> <gmock/gmock.h> <QTest>)

# Widget-free libraries get the core set, the others the widget set.
function(kelvane_pch target kind)
  target_precompile_headers(${target} PRIVATE ${KELVANE_PCH_${kind}})
endfunction()

function(kelvane_library name folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${KELVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(ARG_WIDGETS)
    kelvane_pch(${name} WIDGETS)
  else()
    kelvane_pch(${name} CORE)
  endif()
endfunction()

# A library that must stay free of widgets (records, codecs): fails the configure step when
# anything it links, directly or through other libraries, is Qt Widgets or the shell.
function(kelvane_records_library name folder)
  kelvane_library(${name} ${folder} ${ARGN})
  set(_pending ${name})
  set(_seen "")
  while(_pending)
    list(POP_FRONT _pending _target)
    if(_target IN_LIST _seen OR NOT TARGET ${_target})
      continue()
    endif()
    list(APPEND _seen ${_target})
    get_target_property(_aliased ${_target} ALIASED_TARGET)
    if(_aliased)
      set(_target ${_aliased})
    endif()
    if(_target MATCHES "Widgets" OR _target STREQUAL "kelvane_shell")
      message(FATAL_ERROR "${name} must not link ${_target}: records stay free of widgets")
    endif()
    get_target_property(_links ${_target} INTERFACE_LINK_LIBRARIES)
    if(_links)
      list(APPEND _pending ${_links})
    endif()
  endwhile()
endfunction()

# A section's windows and dialogs: links the shell and the section's records; the program and
# the benchmarks link every section view made this way.
function(kelvane_section_view name folder)
  kelvane_library(${name} ${folder} WIDGETS ${ARGN})
  target_link_libraries(${name} PUBLIC kelvane_shell)
  set_property(GLOBAL APPEND PROPERTY KELVANE_SECTION_VIEWS ${name})
endfunction()

# One test program per source folder; every TEST becomes its own CTest case.
function(kelvane_tests name folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_compile_options(${name} PRIVATE ${KELVANE_WARNINGS})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE kelvane_testmain ${ARG_DEPENDS})
  kelvane_pch(${name} TESTS)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
