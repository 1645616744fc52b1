# Every folder under src/ is one static library; its sources are picked up by glob so that
# adding a file needs no edit here.
set(KELVANE_WARNINGS -Wall -Wextra -Werror)
# GCC 12's optimiser reports std::string copies inside libstdc++ as out of bounds (GCC bugs
# 105329, 105651); they stay warnings there so that optimised builds still build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND KELVANE_WARNINGS -Wno-error=array-bounds -Wno-error=stringop-overflow
         -Wno-error=restrict)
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
