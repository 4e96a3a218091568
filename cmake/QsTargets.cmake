# Each area under src/ is one static library of its non-view code (QtCore,
# QtNetwork and QtGui at most) plus, when src/<area>/views/ exists, a second
# library of Qt Widgets views. Sources are globbed so that adding a file needs
# no CMake edit.
function(qs_add_area area)
  cmake_parse_arguments(ARG "" "" "DEPS;VIEW_DEPS" ${ARGN})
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
    add_library(qs_${area} STATIC ${_all})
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
      add_library(qs_${area}_views STATIC ${_vsrc})
      target_link_libraries(qs_${area}_views PUBLIC qs_${area} Qt6::Widgets ${ARG_VIEW_DEPS})
      set_property(GLOBAL APPEND PROPERTY QS_LIBRARIES qs_${area}_views)
    endif()
  endif()
endfunction()

# One QtTest program per tests/<area>/tst_*.cpp, linked against the given
# libraries (default: every library) and the loopback servers of tests/support. Tests run in parallel, each with
# its own temporary home (see tests/support/TestHome.h).
function(qs_add_area_tests area)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/tst_*.cpp)
  if(ARG_LIBS)
    set(_libs ${ARG_LIBS})
  else()
    get_property(_libs GLOBAL PROPERTY QS_LIBRARIES)
  endif()
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    set(_target ${area}_${_name})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE qs_test_support ${_libs} Qt6::Test)
    target_compile_definitions(${_target} PRIVATE QS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${area}/data")
    add_test(NAME ${area}.${_name} COMMAND ${_target})
    set_tests_properties(${area}.${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QS_TESTING=1"
      TIMEOUT 300)
  endforeach()
endfunction()

# The areas call into each other (the account session activates every
# per-account store, and those stores build on core), so the area libraries
# form one cycle. Each names all the others as link dependencies and CMake
# repeats the cycle on the link line until every reference resolves.
function(qs_finalize_areas)
  get_property(_libs GLOBAL PROPERTY QS_LIBRARIES)
  # The platform layer depends on no area, so it stays out of the cycle and
  # follows it on every link line.
  list(REMOVE_ITEM _libs qs_platform)
  foreach(_lib ${_libs})
    set(_others ${_libs})
    list(REMOVE_ITEM _others ${_lib})
    target_link_libraries(${_lib} PUBLIC ${_others} qs_platform)
    set_property(TARGET ${_lib} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
  endforeach()
endfunction()

function(qs_link_all_areas target)
  get_property(_libs GLOBAL PROPERTY QS_LIBRARIES)
  target_link_libraries(${target} PRIVATE ${_libs})
endfunction()
