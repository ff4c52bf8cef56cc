# The Qt 6 program, its window libraries and the window tests.
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus TextToSpeech Charts)
find_package(X11 REQUIRED)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# The folder users run from: the executable with its dat folder beside it.
set(VELMARIND_PROGRAM_DIR ${CMAKE_BINARY_DIR}/program)

# Window code of a subsystem, one library each, linked with its folder's
# logic and the window libraries of the folders below it in the layer graph
# (layers.txt), and the other libraries named:
#   velmarind_ui_library(<folder> SOURCES <path under the folder>... [DEPENDS <other target>...])
function(velmarind_ui_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  velmarind_layer_libraries(${name} _qt _below)
  list(APPEND arg_DEPENDS ${_below})
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/${name}/)
  add_library(velmarind_${name}_qt STATIC ${arg_SOURCES})
  target_include_directories(velmarind_${name}_qt PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(velmarind_${name}_qt PUBLIC velmarind_${name} Qt6::Widgets ${arg_DEPENDS})
  velmarind_target_options(velmarind_${name}_qt)
endfunction()

# Every folder of layers.txt with a qt/ folder has its window library, from
# its qt/*.cpp (and, for the platform, x11/*.cpp; every X11 call of the
# program is there, scripts/check_layers.py keeps it so, and the windows
# reach it through platform/qt/qt_desktop.h). A qt/main.cpp is a program's,
# not the library's. A folder given its library by a velmarind_ui_library
# call above this loop keeps it. What a folder links beyond the layers
# below it:
set(VELMARIND_UI_DEPENDS_platform X11::X11 X11::xcb Qt6::DBus)
set(VELMARIND_UI_DEPENDS_tray Qt6::DBus)
find_package(PNG REQUIRED)  # large PNG pictures are scaled while they are read
set(VELMARIND_UI_DEPENDS_skins PNG::PNG)
# The words are spoken by the desktop's speech service (speech-dispatcher).
set(VELMARIND_UI_DEPENDS_review Qt6::TextToSpeech)
# The statistics window's charts are Qt's own.
set(VELMARIND_UI_DEPENDS_stats Qt6::Charts)
foreach(_folder IN LISTS VELMARIND_LAYERS)
  if(TARGET velmarind_${_folder}_qt OR NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${_folder}/qt)
    continue()
  endif()
  file(GLOB _sources RELATIVE ${CMAKE_SOURCE_DIR}/${_folder} CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${_folder}/qt/*.cpp ${CMAKE_SOURCE_DIR}/${_folder}/x11/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "^qt/main\\.cpp$")
  velmarind_ui_library(${_folder} SOURCES ${_sources} DEPENDS ${VELMARIND_UI_DEPENDS_${_folder}})
endforeach()

add_executable(velmarind ${CMAKE_SOURCE_DIR}/app/qt/main.cpp ${CMAKE_SOURCE_DIR}/resources/velmarind.qrc)
target_link_libraries(velmarind PRIVATE velmarind_app_qt)
velmarind_target_options(velmarind)
set_target_properties(velmarind PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMARIND_PROGRAM_DIR})
add_dependencies(velmarind velmarind_program_data)

if(NOT BUILD_TESTING)
  return()
endif()

# Window tests, offscreen and without the developer's X display, so that
# nothing can reach his session. The files are globbed for the reason given
# in tests/CMakeLists.txt.
file(GLOB _ui_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/ui/*.cpp)
if(_ui_tests)
  add_executable(test_ui ${_ui_tests} ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp
                 ${CMAKE_SOURCE_DIR}/resources/velmarind.qrc)
  target_include_directories(test_ui PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  find_package(ZLIB REQUIRED)  # the tests write huge pictures row by row
  find_package(Qt6 REQUIRED COMPONENTS Test)  # clicks and key presses on the real controls
  target_link_libraries(test_ui PRIVATE velmarind_app_qt GTest::gtest GTest::gmock ZLIB::ZLIB Qt6::Test)
  velmarind_target_options(test_ui)
  # The import window test makes its Anki packages with the tests' script.
  target_compile_definitions(test_ui PRIVATE VELMARIND_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(test_ui DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "DISPLAY=unset:" LABELS ui)
  # The tests of the boss key's X11 grab need a real X server: they run again
  # under a private Xvfb, where a skip counts as a failure.
  add_test(NAME ui_x11.boss_key
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/with_xvfb.sh $<TARGET_FILE:test_ui> --gtest_filter=BossKey*)
  set_tests_properties(ui_x11.boss_key PROPERTIES
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb;VELMARIND_REQUIRE_X11=1" LABELS ui TIMEOUT 120)
  # Where the tray host is found, with the window manager, a panel and its
  # tray plugin as clients of a private X server.
  add_test(NAME ui_x11.tray_host
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/ui/with_xvfb.sh $<TARGET_FILE:test_ui> --gtest_filter=TrayHostX11*)
  set_tests_properties(ui_x11.tray_host PROPERTIES
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMARIND_REQUIRE_X11=1" LABELS ui TIMEOUT 120)
endif()

# End-to-end tests: the real program under Xvfb with a tray host and a
# window manager, driven by xdotool. Globbed like the other tests.
# The start binds no library that only an import or the review store uses.
add_test(NAME startup_libraries
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/startup_libraries.sh $<TARGET_FILE:velmarind> $<TARGET_FILE:velmarind-words>)
file(GLOB _e2e CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.sh)
foreach(script IN LISTS _e2e)
  get_filename_component(_name ${script} NAME_WE)
  add_test(NAME e2e.${_name}
           COMMAND bash ${script} $<TARGET_FILE:velmarind> ${VELMARIND_PROGRAM_DIR})
  set_tests_properties(e2e.${_name} PROPERTIES LABELS e2e TIMEOUT 240 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
  # speech-dispatcher lists espeak-ng's voices before it answers a new
  # client: tens of seconds alone, minutes on a busy machine.
  if(_name STREQUAL "test_speech")
    set_tests_properties(e2e.${_name} PROPERTIES TIMEOUT 600)
  endif()
endforeach()
