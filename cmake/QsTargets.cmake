# Each area under src/ is one object library of its non-view code (QtCore,
# QtNetwork and QtGui at most) plus, when src/<area>/views/ exists, a second
# object library of Qt Widgets views. Only the views' library sees the Widgets
# headers, so a store that includes one does not compile. All of them are then
# linked into one shared library, `qs` (qs_finalize_areas), which every
# program links: the code exists once on disk and in memory, however many test
# programs there are. Sources are globbed so that adding a file needs no CMake
# edit.
function(qs_add_area area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.qrc)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    file(GLOB _all CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.qrc)
    add_library(qs_${area} OBJECT ${_all})
    set_target_properties(qs_${area} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(qs_${area} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(qs_${area} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY QS_LIBRARIES qs_${area})
  else()
    # An area with no code yet still exists, so later areas can depend on it.
    add_library(qs_${area} INTERFACE)
    target_include_directories(qs_${area} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(qs_${area} INTERFACE ${ARG_DEPS})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${area}/views)
    file(GLOB _vsrc CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${area}/views/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/${area}/views/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${area}/views/*.qrc)
    list(FILTER _vsrc INCLUDE REGEX "\\.(cpp|h|qrc)$")
    if(_vsrc)
      add_library(qs_${area}_views OBJECT ${_vsrc})
      set_target_properties(qs_${area}_views PROPERTIES POSITION_INDEPENDENT_CODE ON)
      target_link_libraries(qs_${area}_views PUBLIC qs_${area} Qt6::Widgets)
      set_property(GLOBAL APPEND PROPERTY QS_LIBRARIES qs_${area}_views)
    endif()
  endif()
endfunction()

# One QtTest program per tests/<area>/tst_*.cpp, linked against the shared
# library and the loopback servers of tests/support. Tests run in parallel, each
# with its own temporary home (see tests/support/TestHome.h).
function(qs_add_area_tests area)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/tst_*.cpp)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    set(_target ${area}_${_name})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE qs_test_support qs Qt6::Test)
    target_compile_definitions(${_target} PRIVATE QS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${area}/data")
    add_test(NAME ${area}.${_name} COMMAND ${_target})
    set_tests_properties(${area}.${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 300)
  endforeach()
endfunction()

# The areas call into each other (the account session activates every
# per-account store, and those stores build on core), so they cannot be
# separate shared libraries. Their objects form the one shared library `qs`;
# linking the object libraries PUBLIC puts their objects into `qs` only and
# hands their include paths and dependencies on to whatever links `qs`.
function(qs_finalize_areas)
  get_property(_libs GLOBAL PROPERTY QS_LIBRARIES)
  add_library(qs SHARED)
  target_link_libraries(qs PUBLIC ${_libs})
endfunction()
