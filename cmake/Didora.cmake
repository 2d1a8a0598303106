# Helpers shared by every subsystem's CMakeLists.txt.

set_property(GLOBAL PROPERTY DIDORA_QT_FREE_TARGETS "")
set_property(GLOBAL PROPERTY DIDORA_QTCORE_ONLY_TARGETS "")
set_property(GLOBAL PROPERTY DIDORA_NO_WIDGETS_TARGETS "")
set_property(GLOBAL PROPERTY DIDORA_NO_GUI_TARGETS "")
set_property(GLOBAL PROPERTY DIDORA_BELOW_FRAMEWORK_TARGETS "")
set_property(GLOBAL PROPERTY DIDORA_LIBRARY_TARGETS "")

# The sanitizer build: ctest itself takes the leak suppressions into its
# environment, so every test has them, those started through a script or a
# virtual display as much as the test programs.
if(DIDORA_SANITIZE)
  file(WRITE "${CMAKE_BINARY_DIR}/SanitizerTestEnvironment.cmake"
       "set(ENV{LSAN_OPTIONS} \"suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt:print_suppressions=0\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/SanitizerTestEnvironment.cmake")
endif()

# Precompiled headers shared by many targets: each is compiled once, by a
# target of its own that is never linked, and reused by every target of its
# kind (a precompiled header is only valid with the compile options it was
# made with: libraries and programs differ in position independence). Only
# headers from outside the project go in, so that a compiler cache never
# hands back one made from an older header of ours.
#   didora_widgets_pch   libraries that link Qt Widgets (the window's parts,
#                        the application, the installer's parts)
#   didora_test_pch      test programs
#   didora_qt_test_pch   test programs that use Qt
set(DIDORA_WIDGETS_PCH_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QCoreApplication> <QDialog> <QDir> <QFile> <QFileInfo>
  <QGridLayout> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QList> <QMap> <QMenu> <QMouseEvent> <QPainter>
  <QPixmap> <QPointer> <QPushButton> <QRadioButton> <QSettings> <QString> <QStringList> <QTimer> <QToolButton>
  <QVBoxLayout> <QVariant> <QWidget> <algorithm> <functional> <memory> <vector>)
set(DIDORA_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <cstdint> <functional> <memory> <string> <vector>)

# The target holding the shared precompiled header `name` (made on first use).
function(_didora_shared_pch name)
  if(TARGET ${name})
    return()
  endif()
  if(name STREQUAL "didora_widgets_pch")
    add_library(${name} STATIC EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderHolder.cpp")
    target_link_libraries(${name} PRIVATE Qt5::Widgets)
    target_precompile_headers(${name} PRIVATE ${DIDORA_WIDGETS_PCH_HEADERS})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderHolder.cpp")
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    set(_headers ${DIDORA_TEST_PCH_HEADERS})
    if(name STREQUAL "didora_qt_test_pch")
      target_link_libraries(${name} PRIVATE Qt5::Core)
      list(APPEND _headers <QString> <QStringList> <QVariant>)
    endif()
    target_precompile_headers(${name} PRIVATE ${_headers})
  endif()
endfunction()

# didora_add_library(<target> [QT] [QT_FREE | QTCORE_ONLY | NO_WIDGETS | NO_GUI] [BELOW_FRAMEWORK]
#                    SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
#   QT               turns on moc/rcc for the target.
#   QT_FREE          records the target for the configure-time check that
#                    nothing it links (directly or transitively) is a Qt
#                    library and none of its files includes a Qt header;
#   QTCORE_ONLY      that the only Qt library it links (or whose headers it
#                    includes) is QtCore;
#   NO_WIDGETS       that it links neither QtWidgets nor QtNetwork (nor a
#                    target of ours that does) and includes none of their
#                    headers;
#   NO_GUI           that it links neither QtGui nor QtWidgets (nor a target
#                    of ours that does), QtCore and QtNetwork at most, and
#                    includes no header of the two;
#   BELOW_FRAMEWORK  that it links nothing of the effect framework above the
#                    parameters (engines and surfaces).
# A library that links Qt5::Widgets itself compiles with the shared
# precompiled header of Qt's widget headers.
# Every file of every such library may include only files of the library
# itself and of the targets it links (checked when configuring, see
# didora_check_qt_free_targets).
function(didora_add_library target)
  cmake_parse_arguments(A "QT;QT_FREE;QTCORE_ONLY;NO_WIDGETS;NO_GUI;BELOW_FRAMEWORK" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  _didora_record_sources(${target} ${A_SOURCES})
  if(A_BELOW_FRAMEWORK)
    set_property(GLOBAL APPEND PROPERTY DIDORA_BELOW_FRAMEWORK_TARGETS ${target})
  endif()
  set(_compiled ${A_SOURCES})
  list(FILTER _compiled INCLUDE REGEX "\\.(cpp|c|cc)$")
  if(NOT _compiled)
    # Header-only so far: an interface target carries the include path and links.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${A_LIBS} ${A_PUBLIC_LIBS})
    _didora_record_qt_use(${target} ${A_QT_FREE} ${A_QTCORE_ONLY} ${A_NO_WIDGETS} ${A_NO_GUI})
    return()
  endif()
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(A_LIBS)
    target_link_libraries(${target} PRIVATE ${A_LIBS})
  endif()
  if(A_PUBLIC_LIBS)
    target_link_libraries(${target} PUBLIC ${A_PUBLIC_LIBS})
  endif()
  if(A_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  if("Qt5::Widgets" IN_LIST A_LIBS OR "Qt5::Widgets" IN_LIST A_PUBLIC_LIBS)
    _didora_shared_pch(didora_widgets_pch)
    target_precompile_headers(${target} REUSE_FROM didora_widgets_pch)
  endif()
  _didora_record_qt_use(${target} ${A_QT_FREE} ${A_QTCORE_ONLY} ${A_NO_WIDGETS} ${A_NO_GUI})
endfunction()

# Remembers which C++ files belong to `target`, for the include check.
function(_didora_record_sources target)
  set_property(GLOBAL APPEND PROPERTY DIDORA_LIBRARY_TARGETS ${target})
  foreach(_f IN LISTS ARGN)
    if(NOT _f MATCHES "\\.(h|hpp|c|cc|cpp)$")
      continue()
    endif()
    get_filename_component(_abs "${_f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(GLOBAL APPEND PROPERTY "DIDORA_SOURCES:${target}" "${_abs}")
    set_property(GLOBAL APPEND PROPERTY "DIDORA_OWNER:${_abs}" ${target})
  endforeach()
endfunction()

function(_didora_record_qt_use target qtFree qtCoreOnly noWidgets noGui)
  if(qtFree)
    set_property(GLOBAL APPEND PROPERTY DIDORA_QT_FREE_TARGETS ${target})
  endif()
  if(qtCoreOnly)
    set_property(GLOBAL APPEND PROPERTY DIDORA_QTCORE_ONLY_TARGETS ${target})
  endif()
  if(noWidgets)
    set_property(GLOBAL APPEND PROPERTY DIDORA_NO_WIDGETS_TARGETS ${target})
  endif()
  if(noGui)
    set_property(GLOBAL APPEND PROPERTY DIDORA_NO_GUI_TARGETS ${target})
  endif()
endfunction()

# didora_add_test(<name> LABEL <label> SOURCES ... LIBS ... [QT] [ENV ...]
#                  [PCH_FROM <target>] [SHARDS <n>] [DATA <target>...])
# One GoogleTest executable, registered with CTest under its subsystem label
# (as n tests that each run one GoogleTest shard, so that ctest -j runs them
# side by side). DATA names the targets that make what the program reads at
# run time from the build tree's factory data folder (reflection_maps,
# didora_factory_presets): building the program builds them, so
# `ninja <name> && ctest -R <name>` passes in a fresh build.
# Tests run with a private XDG tree and the offscreen Qt platform. Its sources
# compile with the shared precompiled header of GoogleTest, the standard
# library and (QT) Qt Core, or reuse the one of PCH_FROM (the effects' tests
# share one of their own). A program that uses no Qt itself but links it
# through a library compiles with Qt's position-independence options, which
# the precompiled header must share: PCH_FROM didora_qt_test_pch.
function(didora_add_test name)
  if(NOT DIDORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "QT;NO_GTEST_MAIN" "LABEL;TIMEOUT;PCH_FROM;SHARDS" "SOURCES;LIBS;ENV;DATA" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_DATA)
    # The data targets may be defined later in the tree.
    add_dependencies(${name} ${A_DATA})
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  if(A_PCH_FROM)
    if(A_PCH_FROM MATCHES "^didora_(qt_)?test_pch$")
      _didora_shared_pch(${A_PCH_FROM})
    endif()
    target_precompile_headers(${name} REUSE_FROM ${A_PCH_FROM})
  elseif(A_QT)
    _didora_shared_pch(didora_qt_test_pch)
    target_precompile_headers(${name} REUSE_FROM didora_qt_test_pch)
  else()
    _didora_shared_pch(didora_test_pch)
    target_precompile_headers(${name} REUSE_FROM didora_test_pch)
  endif()
  if(A_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  set(_tmp "${CMAKE_BINARY_DIR}/test-home/${name}")
  set(_env
    "QT_QPA_PLATFORM=offscreen"
    "XDG_CONFIG_HOME=${_tmp}/config"
    "XDG_DATA_HOME=${_tmp}/data"
    "XDG_CACHE_HOME=${_tmp}/cache"
    "XDG_RUNTIME_DIR=${_tmp}/runtime"
    "XDG_DATA_DIRS=${CMAKE_BINARY_DIR}/share"
    "XDG_CONFIG_DIRS=${_tmp}/etc-xdg"
    "HOME=${_tmp}/home"
    ${A_ENV})
  file(MAKE_DIRECTORY "${_tmp}/config" "${_tmp}/data" "${_tmp}/cache" "${_tmp}/runtime" "${_tmp}/etc-xdg" "${_tmp}/home")
  # A runtime directory is private to its user, or Qt refuses it.
  file(CHMOD "${_tmp}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  if(A_SHARDS)
    math(EXPR _last "${A_SHARDS} - 1")
    foreach(_i RANGE ${_last})
      add_test(NAME ${name}_${_i} COMMAND ${name})
      set_tests_properties(${name}_${_i} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
                           ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${_i}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}" ENVIRONMENT "${_env}" TIMEOUT ${A_TIMEOUT})
  endif()
endfunction()

# didora_add_bench(<name> SOURCES ... LIBS ...)
function(didora_add_bench name)
  if(NOT DIDORA_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

function(_didora_collect_links target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(TARGET ${_t})
      get_target_property(_aliased ${_t} ALIASED_TARGET)
      if(_aliased)
        list(APPEND _todo ${_aliased})
      endif()
      get_target_property(_type ${_t} TYPE)
      set(_props INTERFACE_LINK_LIBRARIES)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND _props LINK_LIBRARIES)
      endif()
      foreach(_p IN LISTS _props)
        get_target_property(_libs ${_t} ${_p})
        if(_libs)
          foreach(_l IN LISTS _libs)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
            list(APPEND _todo "${_l}")
          endforeach()
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# The layering checked when the build is configured: the filter plug-in is
# loaded by a foreign host and must not pull in Qt; the render core is free of
# Qt and the parameters stand on QtCore at most; the framework, engines and
# surfaces (and what they stand on) link no widgets and no network; engines
# and surfaces nothing of the framework above the parameters.
# Fails the configuration when a target recorded under `property` links,
# directly or transitively, something matching `forbidden` (and not `allowed`).
function(_didora_check_links property forbidden allowed what)
  get_property(_targets GLOBAL PROPERTY ${property})
  foreach(_t IN LISTS _targets)
    _didora_collect_links(${_t} _all)
    foreach(_l IN LISTS _all)
      if(_l MATCHES "${forbidden}" AND NOT _l MATCHES "${allowed}")
        message(FATAL_ERROR "${_t} ${what} but links ${_l}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The Qt module whose header `header` (as written between angle brackets) is,
# in `out`: "Core", "Widgets", ...; empty for a header that is not Qt's.
function(_didora_qt_module_of header out)
  get_property(_known GLOBAL PROPERTY "DIDORA_QT_HEADER:${header}" SET)
  if(_known)
    get_property(_m GLOBAL PROPERTY "DIDORA_QT_HEADER:${header}")
    set(${out} "${_m}" PARENT_SCOPE)
    return()
  endif()
  set(_m "")
  if(header MATCHES "^Qt([A-Za-z]+)/")
    set(_m "${CMAKE_MATCH_1}")
  elseif(header MATCHES "^Q[A-Za-z0-9_]*$" OR header MATCHES "^q[a-z0-9_]*\\.h$")
    foreach(_module Core Gui Widgets Network Concurrent Test)
      foreach(_dir IN LISTS Qt5${_module}_INCLUDE_DIRS)
        if(_dir MATCHES "/Qt${_module}$" AND EXISTS "${_dir}/${header}")
          set(_m "${_module}")
          break()
        endif()
      endforeach()
      if(_m)
        break()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY "DIDORA_QT_HEADER:${header}" "${_m}")
  set(${out} "${_m}" PARENT_SCOPE)
endfunction()

# Fails the configuration when a file of a library includes a file of ours
# that belongs to no target the library links (nor to the library itself),
# or a Qt header of a module its layer excludes.
function(_didora_check_includes)
  get_property(_libraries GLOBAL PROPERTY DIDORA_LIBRARY_TARGETS)
  get_property(_qtFree GLOBAL PROPERTY DIDORA_QT_FREE_TARGETS)
  get_property(_qtCore GLOBAL PROPERTY DIDORA_QTCORE_ONLY_TARGETS)
  get_property(_noWidgets GLOBAL PROPERTY DIDORA_NO_WIDGETS_TARGETS)
  get_property(_noGui GLOBAL PROPERTY DIDORA_NO_GUI_TARGETS)
  set(_errors "")
  # Programs and modules recorded for a layer are checked too.
  set(_checked ${_libraries} ${_qtFree} ${_qtCore} ${_noWidgets} ${_noGui})
  list(REMOVE_DUPLICATES _checked)
  foreach(_t IN LISTS _checked)
    _didora_collect_links(${_t} _linked)
    if(_t IN_LIST _libraries)
      get_property(_files GLOBAL PROPERTY "DIDORA_SOURCES:${_t}")
    else()
      get_target_property(_files ${_t} SOURCES)
      get_target_property(_dir ${_t} SOURCE_DIR)
      list(TRANSFORM _files PREPEND "${_dir}/" REGEX "^[^/]")
    endif()
    foreach(_f IN LISTS _files)
      if(NOT EXISTS "${_f}")
        continue()
      endif()
      get_filename_component(_here "${_f}" DIRECTORY)
      file(STRINGS "${_f}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(_line IN LISTS _lines)
        if(_line MATCHES "include[ \t]*\"([^\"]+)\"")
          set(_inc "${CMAKE_MATCH_1}")
          if(EXISTS "${PROJECT_SOURCE_DIR}/${_inc}")
            get_filename_component(_path "${PROJECT_SOURCE_DIR}/${_inc}" ABSOLUTE)
          elseif(EXISTS "${_here}/${_inc}")
            get_filename_component(_path "${_here}/${_inc}" ABSOLUTE)
          else()
            continue() # generated (moc, resources) or not ours
          endif()
          get_property(_owners GLOBAL PROPERTY "DIDORA_OWNER:${_path}")
          if(NOT _owners)
            continue() # a file of no library (a tool's or a test's)
          endif()
          set(_reachable FALSE)
          foreach(_o IN LISTS _owners)
            if(_o IN_LIST _linked)
              set(_reachable TRUE)
            endif()
          endforeach()
          if(NOT _reachable)
            string(REPLACE ";" " or " _by "${_owners}")
            list(APPEND _errors "${_t}: ${_f} includes ${_inc} of ${_by}, which ${_t} does not link")
          endif()
        elseif(_line MATCHES "include[ \t]*<([^>]+)>")
          set(_inc "${CMAKE_MATCH_1}")
          _didora_qt_module_of("${_inc}" _module)
          if(NOT _module)
            continue()
          endif()
          if(_t IN_LIST _qtFree)
            list(APPEND _errors "${_t} must stay free of Qt but ${_f} includes <${_inc}>")
          elseif(_t IN_LIST _qtCore AND NOT _module STREQUAL "Core")
            list(APPEND _errors "${_t} may use QtCore only but ${_f} includes <${_inc}> of Qt${_module}")
          elseif(_t IN_LIST _noWidgets AND _module MATCHES "^(Widgets|Network)$")
            list(APPEND _errors "${_t} must not use Qt Widgets or Network but ${_f} includes <${_inc}>")
          elseif(_t IN_LIST _noGui AND _module MATCHES "^(Gui|Widgets)$")
            list(APPEND _errors "${_t} may use Qt Core and Network only but ${_f} includes <${_inc}>")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    string(REPLACE ";" "\n  " _text "${_errors}")
    message(FATAL_ERROR "Includes that cross the layers:\n  ${_text}")
  endif()
endfunction()

# The user interface's layers, lowest first. A library under ui/<layer>/ (or
# a folder below it) may link the libraries of its own layer and of the
# layers before it, never one of a later layer; a library under ui/ outside
# every layer is an error, so that a new folder takes its place here first.
set(DIDORA_UI_LAYERS controls preview inpreview presets mainwindow panels)

# The index of `target`'s layer in DIDORA_UI_LAYERS in `out`; -1 for a target
# outside ui/.
function(_didora_ui_layer_of target out)
  set(_index -1)
  get_target_property(_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_dir}")
  if(_rel MATCHES "^ui/([^/]+)")
    list(FIND DIDORA_UI_LAYERS "${CMAKE_MATCH_1}" _index)
    if(_index LESS 0)
      string(REPLACE ";" ", " _layers "${DIDORA_UI_LAYERS}")
      message(FATAL_ERROR "${target} lives in ui/${CMAKE_MATCH_1}, which is none of the UI layers (${_layers})")
    endif()
  endif()
  set(${out} ${_index} PARENT_SCOPE)
endfunction()

# Fails the configuration when a UI library links, directly or through
# others, a library of a later UI layer.
function(didora_check_ui_order)
  get_property(_libraries GLOBAL PROPERTY DIDORA_LIBRARY_TARGETS)
  set(_errors "")
  foreach(_t IN LISTS _libraries)
    _didora_ui_layer_of(${_t} _mine)
    if(_mine LESS 0)
      continue()
    endif()
    _didora_collect_links(${_t} _linked)
    foreach(_l IN LISTS _linked)
      if(NOT _l IN_LIST _libraries)
        continue()
      endif()
      _didora_ui_layer_of(${_l} _theirs)
      if(_theirs GREATER _mine)
        list(GET DIDORA_UI_LAYERS ${_mine} _low)
        list(GET DIDORA_UI_LAYERS ${_theirs} _high)
        list(APPEND _errors "${_t} (ui/${_low}) links ${_l} of the later layer ui/${_high}")
      endif()
    endforeach()
  endforeach()
  if(_errors)
    string(REPLACE ";" "\n  " _text "${_errors}")
    string(REPLACE ";" " < " _order "${DIDORA_UI_LAYERS}")
    message(FATAL_ERROR "UI libraries that link a later layer (${_order}):\n  ${_text}")
  endif()
endfunction()

function(didora_check_qt_free_targets)
  _didora_check_links(DIDORA_QT_FREE_TARGETS "Qt5|Qt::|libQt" "^$" "must stay free of Qt")
  _didora_check_links(DIDORA_QTCORE_ONLY_TARGETS "Qt5|Qt::|libQt" "^Qt5::Core$" "may link QtCore only")
  _didora_check_links(DIDORA_NO_WIDGETS_TARGETS
    "Widgets|Network|^didora_app_core$" "^$" "must not link Qt Widgets or Network")
  _didora_check_links(DIDORA_NO_GUI_TARGETS
    "Gui|Widgets|^didora_framework$|^didora_app_core$|^didora_image$|^didora_image_widgets$" "^$"
    "may link Qt Core and Network only")
  _didora_check_links(DIDORA_BELOW_FRAMEWORK_TARGETS "^didora_framework$|^didora_app_core$" "^$"
    "stands below the framework")
  _didora_check_includes()
endfunction()

# didora_add_effect(<Folder> [LIBS ...] [TEST_DATA <target>...])
# One effect folder (effects/<Folder>): every .cpp/.h beside the call becomes
# the library didora_effect_<folder> (lower case), which links the framework
# and LIBS publicly and joins the effect set (the global property
# DIDORA_EFFECT_TARGETS, which the catalogue links); tests/*.cpp and
# tests/*.h become the GoogleTest program effect_<folder>_tests, labelled
# "effects", with the shared test support (what every effect must do is
# tested for all of them by the catalogue's effect_catalogue_tests). The
# tests may read the factory presets where they are authored
# (DIDORA_PRESET_SOURCE_DIR); TEST_DATA names the data targets they read
# from the build tree (see didora_add_test's DATA).
function(didora_add_effect folder)
  cmake_parse_arguments(A "" "" "LIBS;TEST_DATA" ${ARGN})
  string(TOLOWER "${folder}" _lower)
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  file(GLOB _tests CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h")

  didora_add_library(didora_effect_${_lower}
    SOURCES ${_sources}
    PUBLIC_LIBS didora_framework ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY DIDORA_EFFECT_TARGETS didora_effect_${_lower})

  if(_tests)
    didora_add_test(effect_${_lower}_tests LABEL effects SOURCES ${_tests}
                    LIBS didora_effect_${_lower} didora_effect_test_support PCH_FROM didora_effect_test_pch
                    DATA ${A_TEST_DATA})
    if(TARGET effect_${_lower}_tests)
      target_compile_definitions(effect_${_lower}_tests PRIVATE
        DIDORA_PRESET_SOURCE_DIR="${PROJECT_SOURCE_DIR}/data/presets")
    endif()
  endif()
endfunction()
