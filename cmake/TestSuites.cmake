# Read by CTest (see kelvane_tests): one CTest entry per test suite of a test program, named
# "<folder>:<Suite>" and labelled "<folder>", that runs the suite's cases in one process. Start-up
# (the sanitizers' runtime, a QApplication) is most of what a single case costs, so a process per
# case spent more time starting than testing. A failing case still shows by name in the entry's
# output ("[  FAILED  ] Suite.Case"); a crash shows the "[ RUN      ]" line of the case it ended.
# Suites named in KV_OWN_PROCESS keep a process per case: their cases leave something behind in
# the process that the next would meet.
#
# Set by the including file (KV_SETTINGS): KV_PROGRAM (the test program), KV_FOLDER (the label),
# KV_LIST (where the entries are kept between runs), KV_OWN_PROCESS, KV_TIMEOUT,
# KV_WORKING_DIRECTORY.
cmake_policy(VERSION 3.25)
if(NOT EXISTS "${KV_PROGRAM}")
  add_test("${KV_FOLDER}:NOT_BUILT" "${KV_PROGRAM}")
else()
  if(NOT EXISTS "${KV_LIST}" OR "${KV_PROGRAM}" IS_NEWER_THAN "${KV_LIST}"
     OR "${KV_SETTINGS}" IS_NEWER_THAN "${KV_LIST}")
    set(ENV{QT_QPA_PLATFORM} offscreen)
    execute_process(COMMAND "${KV_PROGRAM}" --gtest_list_tests
                    WORKING_DIRECTORY "${KV_WORKING_DIRECTORY}" TIMEOUT 120
                    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${KV_PROGRAM} --gtest_list_tests failed (${_rc}):\n${_out}\n${_err}")
    endif()
    string(REPLACE ";" "\\;" _out "${_out}")
    string(REPLACE "\n" ";" _lines "${_out}")
    set(_text "")
    set(_suite "")
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(_suite "${CMAKE_MATCH_1}")
        if(NOT _suite IN_LIST KV_OWN_PROCESS)
          string(APPEND _text "add_test([==[${KV_FOLDER}:${_suite}]==] [==[${KV_PROGRAM}]==] "
                 "[==[--gtest_filter=${_suite}.*]==])\n"
                 "set_tests_properties([==[${KV_FOLDER}:${_suite}]==] PROPERTIES LABELS "
                 "[==[${KV_FOLDER}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${KV_TIMEOUT} "
                 "WORKING_DIRECTORY [==[${KV_WORKING_DIRECTORY}]==])\n")
        endif()
      elseif(_suite IN_LIST KV_OWN_PROCESS AND _line MATCHES "^  ([^ #][^ ]*)")
        set(_case "${_suite}.${CMAKE_MATCH_1}")
        if(NOT _case MATCHES "\\.DISABLED_")
          string(APPEND _text "add_test([==[${KV_FOLDER}:${_case}]==] [==[${KV_PROGRAM}]==] "
                 "[==[--gtest_filter=${_case}]==])\n"
                 "set_tests_properties([==[${KV_FOLDER}:${_case}]==] PROPERTIES LABELS "
                 "[==[${KV_FOLDER}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${KV_TIMEOUT} "
                 "WORKING_DIRECTORY [==[${KV_WORKING_DIRECTORY}]==])\n")
        endif()
      endif()
    endforeach()
    file(WRITE "${KV_LIST}" "${_text}")
  endif()
  include("${KV_LIST}")
  # CTest starts the entries of the highest COST first. A build tree with no record of earlier
  # runs (CI's) knows no costs and runs the entries in the order they were listed, so a long one
  # listed late ran alone at the end while the other cores waited. These are the longest, with
  # their seconds under the sanitizers on a busy run of two cores; entries not named here get
  # the cost CTest recorded for them, once it has.
  set(_long
    calendar_view:ReadabilityTest=51 calendar_view:StatusGlyphPainterTest=36
    sections:DamagedFiles=35 shell_window:DatabaseToolsTest=34 calendar_view:DiaryWindowTest=32
    sections:LockWipe=30 sections:CalendarButtons=25 storage:SafetyCopyOfferTest=23
    platform:DaoFile=20 platform:Recordsets=20 storage:DatabaseOpening=19
    storage:PayloadProperties=19 budget_view:BudgetWindow=17 shell_dialogs:Preferences=16
    budget_view:TransactionDialog=16 sections:EditorWaysOut=16 sections:CoveredEditors=25
    sections:Links/KilledMaintenanceSteps=60 sections:Links/KilledChangedOpeningSteps=50
    sections:Links/KilledArchiveSteps=45 sections:Links/KilledPlacingSteps=20
    sections:Links/KilledRestoreSteps=15 sections:NoLinksNorNoReplace/KilledMaintenanceSteps=60
    sections:NoLinksNorNoReplace/KilledChangedOpeningSteps=50
    sections:NoLinksNorNoReplace/KilledArchiveSteps=45
    sections:NoLinksNorNoReplace/KilledPlacingSteps=20
    sections:NoLinksNorNoReplace/KilledRestoreSteps=15 storage:InterruptedOpening=40)
  foreach(_entry IN LISTS _long)
    string(REGEX MATCH "^(([^:]+):.*)=([0-9]+)$" _match "${_entry}")
    if(CMAKE_MATCH_2 STREQUAL KV_FOLDER)
      set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST ${CMAKE_MATCH_3})
    endif()
  endforeach()
endif()
