# Every folder under src/ is one static library; its sources are picked up by glob so that
# adding a file needs no edit here.
set(KELVANE_WARNINGS -Wall -Wextra)
if(KELVANE_WERROR)
  list(APPEND KELVANE_WARNINGS -Werror)
endif()
# In a batch every source is an included file, so GCC would take a test fixture in a file's
# anonymous namespace for one shared through a header.
if(KELVANE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KELVANE_WARNINGS -Wno-subobject-linkage)
endif()
# GCC 12's optimiser reports std::string copies inside libstdc++ as out of bounds (GCC bugs
# 105329, 105651); they stay warnings there so that optimised builds still build.
if(KELVANE_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND KELVANE_WARNINGS -Wno-error=array-bounds -Wno-error=stringop-overflow
         -Wno-error=restrict)
endif()

# Precompiled headers: the Qt and test-framework headers dominate every compiler run, batched or
# not. Each set is compiled once, by the first target that asks for it, and the later targets of
# the same set reuse it; the sets differ only in what they add, so a target reusing one sees the
# same macros it would see with its own.
set(KELVANE_PCH_CORE <QString> <QByteArray> <QVariant> <QDateTime> <QStringList> <string>
    <string_view> <vector> <memory> <optional> <functional> <map> <algorithm>)
set(KELVANE_PCH_WIDGETS ${KELVANE_PCH_CORE} <QWidget> <QDialog> <QLabel> <QPushButton>
    <QLineEdit> <QComboBox> <QCheckBox> <QMenu> <QAction> <QTimer> <QApplication>)
set(KELVANE_PCH_TESTS ${KELVANE_PCH_WIDGETS} <gtest/gtest.h> <gmock/gmock.h> <QTest>)

# Widget-free libraries get the core set, the others the widget set, the tests the test set.
# GCC's precompiled headers are whole memory images (120-150 MB here) that every compiler run
# loads: for a batched build, where the runs are few and long, that costs more than reading the
# headers, so there the same headers come first in every run as a plain header, and a source
# sees what it would see with the precompiled one.
function(kelvane_pch target kind)
  if(KELVANE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_prefix "${PROJECT_BINARY_DIR}/prefix/${kind}.h")
    list(TRANSFORM KELVANE_PCH_${kind} PREPEND "#include " OUTPUT_VARIABLE _lines)
    list(JOIN _lines "\n" _text)
    file(CONFIGURE OUTPUT "${_prefix}" CONTENT "#pragma once\n${_text}\n" @ONLY)
    target_compile_options(${target} PRIVATE -include "${_prefix}")
    return()
  endif()
  get_property(_owner GLOBAL PROPERTY KELVANE_PCH_OWNER_${kind})
  if(_owner)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  else()
    target_precompile_headers(${target} PRIVATE ${KELVANE_PCH_${kind}})
    set_property(GLOBAL PROPERTY KELVANE_PCH_OWNER_${kind} ${target})
  endif()
endfunction()

# moc runs for the targets with a class that declares Q_OBJECT, and only for them: elsewhere it
# would still scan every source and compile an empty file per target.
function(kelvane_automoc target)
  foreach(_source ${ARGN})
    file(STRINGS "${_source}" _declares REGEX "Q_OBJECT" LIMIT_COUNT 1)
    if(_declares)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      return()
    endif()
  endforeach()
endfunction()

function(kelvane_library name folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  add_library(${name} STATIC ${_sources})
  kelvane_automoc(${name} ${_sources})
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
    if(_target MATCHES "Widgets" OR _target MATCHES "^kelvane_shell")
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
  get_filename_component(_section "${folder}" DIRECTORY)
  set_property(GLOBAL APPEND PROPERTY KELVANE_SECTION_FOLDERS ${_section})
endfunction()

# Fails the configure step when a source under one of FOLDERS includes a header whose path starts
# with one of PREFIXES, or when one of TARGETS links, directly or through other libraries, a
# library named by one of LINKS: the layers above a folder stay out of it.
function(kelvane_forbid_layers)
  cmake_parse_arguments(ARG "" "" "FOLDERS;PREFIXES;TARGETS;LINKS" ${ARGN})
  list(JOIN ARG_PREFIXES "|" _prefixes)
  foreach(_folder ${ARG_FOLDERS})
    file(GLOB_RECURSE _sources "${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.cpp"
         "${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.h")
    foreach(_source ${_sources})
      file(STRINGS "${_source}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${_prefixes})")
      if(_includes)
        message(FATAL_ERROR "${_source} reaches a layer above its own: ${_includes}")
      endif()
    endforeach()
  endforeach()
  foreach(_start ${ARG_TARGETS})
    set(_pending ${_start})
    set(_seen "")
    while(_pending)
      list(POP_FRONT _pending _target)
      if(_target IN_LIST _seen)
        continue()
      endif()
      list(APPEND _seen ${_target})
      if(_target IN_LIST ARG_LINKS)
        message(FATAL_ERROR "${_start} must not link ${_target}: it lies above the sections")
      endif()
      if(NOT TARGET ${_target})
        continue()
      endif()
      get_target_property(_links ${_target} INTERFACE_LINK_LIBRARIES)
      if(_links)
        list(APPEND _pending ${_links})
      endif()
    endwhile()
  endforeach()
endfunction()

# One test program per source folder; every test suite becomes a CTest entry of its own (see
# cmake/TestSuites.cmake). OWN_PROCESS names suites whose every case needs a process of its own.
set(KELVANE_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake")
function(kelvane_tests name folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;OWN_PROCESS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  kelvane_automoc(${name} ${_sources})
  target_compile_options(${name} PRIVATE ${KELVANE_WARNINGS})
  target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE kelvane_testmain ${ARG_DEPENDS})
  kelvane_pch(${name} TESTS)
  string(REPLACE "/" "_" _label "${folder}")
  kelvane_test_suites(${name} ${_label} OWN_PROCESS ${ARG_OWN_PROCESS})
endfunction()

# Registers a test program built elsewhere: a CTest entry per suite, labelled with the label.
function(kelvane_test_suites name label)
  cmake_parse_arguments(ARG "" "" "OWN_PROCESS" ${ARGN})
  set(_label "${label}")
  set_property(GLOBAL APPEND PROPERTY KELVANE_TEST_PROGRAMS ${name})
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${_include}" CONTENT
"set(KV_SETTINGS [==[${_include}]==])
set(KV_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(KV_FOLDER [==[${_label}]==])
set(KV_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(KV_OWN_PROCESS [==[${ARG_OWN_PROCESS}]==])
set(KV_TIMEOUT 600)
set(KV_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${KELVANE_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()
