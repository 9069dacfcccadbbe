# Warnings for every target; product code also gets Qt's strictness defines.
# Tests keep the warnings but may build QStrings from literals.
add_library(tessavo_test_warnings INTERFACE)
target_compile_options(tessavo_test_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor
  $<$<BOOL:${TESSAVO_WERROR}>:-Werror>)
add_library(tessavo_warnings INTERFACE)
target_link_libraries(tessavo_warnings INTERFACE tessavo_test_warnings)
target_compile_definitions(tessavo_warnings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
if(TESSAVO_SANITIZE)
  target_compile_options(tessavo_test_warnings INTERFACE -fsanitize=address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tessavo_test_warnings INTERFACE -fsanitize=address,undefined)
endif()

# A target's own include root: a folder of the build in which each of the target's headers
# appears under the path it is included by ("platform/rtmp/Amf0.h", "receiver/events/...").
# A target sees the roots of what it links and nothing else, so an include of a header of a
# target it does not link fails to build, also when both targets share a source folder.
# EXACT: the root holds the HEADERS alone; else (tests, benchmarks) one link to FOLDER
# (default: the current one), which admits all of it.
function(tessavo_include_root name scope)
  cmake_parse_arguments(ARG "EXACT" "FOLDER" "HEADERS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
  # Afresh at every configure: a header that moved to another target leaves this root.
  file(REMOVE_RECURSE ${root})
  if(ARG_EXACT)
    set(links ${ARG_HEADERS})
  elseif(ARG_FOLDER)
    set(links ${ARG_FOLDER})
  else()
    set(links ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  foreach(link IN LISTS links)
    file(RELATIVE_PATH spelled ${PROJECT_SOURCE_DIR} ${link})
    string(REGEX REPLACE "^src/" "" spelled "${spelled}")
    get_filename_component(parent ${root}/${spelled} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${link} ${root}/${spelled} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${root})
  target_include_directories(${name} ${scope} ${root})
endfunction()

# The sources of a target: FILES (paths below the current folder) where a folder holds
# several targets; else GLOB (through subfolders with RECURSE) minus the EXCLUDE subfolders,
# main.cpp and the files that targets declared before it in the same CMakeLists.txt took
# with FILES.
# Sets <out> to the absolute paths and <out>_headers to the headers among them.
function(tessavo_target_sources out)
  cmake_parse_arguments(ARG "RECURSE" "" "FILES;EXCLUDE;GLOB" ${ARGN})
  if(ARG_FILES)
    list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    set_property(DIRECTORY APPEND PROPERTY TESSAVO_TAKEN ${sources})
  else()
    if(ARG_RECURSE)
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_GLOB})
    else()
      file(GLOB sources CONFIGURE_DEPENDS ${ARG_GLOB})
    endif()
    foreach(ex IN LISTS ARG_EXCLUDE)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    get_property(taken DIRECTORY PROPERTY TESSAVO_TAKEN)
    if(taken)
      list(REMOVE_ITEM sources ${taken})
    endif()
  endif()
  set(headers ${sources})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  set(${out} ${sources} PARENT_SCOPE)
  set(${out}_headers ${headers} PARENT_SCOPE)
endfunction()

# One library per folder, or per FILES list where a folder holds several (see above).
function(tessavo_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;FILES" ${ARGN})
  tessavo_target_sources(sources RECURSE FILES ${ARG_FILES} EXCLUDE ${ARG_EXCLUDE}
    GLOB ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # Headers alone, or a folder that has no code yet: the target still gives its root and
    # its links, so dependants build.
    add_library(${name} INTERFACE ${sources})
    tessavo_include_root(${name} INTERFACE EXACT HEADERS ${sources_headers})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  tessavo_include_root(${name} PUBLIC EXACT HEADERS ${sources_headers})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tessavo_warnings)
endfunction()

# What a test needs beyond its own process, each a CTest label: read from the fixtures of
# tests/support that its source includes, and from NEEDS for what it starts by itself.
set(TESSAVO_TEST_FIXTURE_NEEDS
  "tests/support/PulseAudioFixture.h" pulseaudio
  "tests/support/PrivateSessionBus.h" dbus
  "tests/support/PrivateTmpfs.h" tmpfs
  "tests/support/NginxRtmpServer.h" nginx
  "tests/support/BuiltProgram.h" programs
  "tests/support/sandbox/HeadlessProgram.h" programs
  "tests/support/sandbox/SandboxFixture.h" sandbox
  "tests/support/sandbox/SandboxWebApiFixture.h" sandbox
  "tests/support/receiver/ReceiverSandboxFixture.h" sandbox
  "tests/support/receiver/ReceiverSandboxFixture.h" pulseaudio)

# The labels of one test: what it needs (above), and "integration" when it needs anything
# or LABEL says so, else "unit". needs: "<tst_ name>:<label>" items.
function(tessavo_test_labels out src default needs)
  get_filename_component(base ${src} NAME_WE)
  file(STRINGS ${src} includes REGEX "^#include \"tests/support/")
  set(labels)
  set(pairs ${TESSAVO_TEST_FIXTURE_NEEDS})
  while(pairs)
    list(POP_FRONT pairs header label)
    if(includes MATCHES "\"${header}\"")
      list(APPEND labels ${label})
    endif()
  endwhile()
  foreach(need IN LISTS needs)
    if(need MATCHES "^${base}:(.+)$")
      list(APPEND labels ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES labels)
  if(labels OR default STREQUAL "integration")
    list(PREPEND labels integration)
  else()
    list(PREPEND labels unit)
  endif()
  set(${out} ${labels} PARENT_SCOPE)
endfunction()

# One QTest executable per tst_*.cpp in the folder, each a CTest test labelled "unit" when it
# needs nothing outside its process, else "integration" and what it needs (see above).
function(tessavo_add_qtests)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "LIBS;NEEDS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix "${rel}")
    set(target "${prefix}_${base}")
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} Qt6::Test tessavo_test_warnings)
    add_test(NAME ${prefix}/${base} COMMAND ${target})
    tessavo_test_labels(labels ${src} "${ARG_LABEL}" "${ARG_NEEDS}")
    set_tests_properties(${prefix}/${base} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${labels}")
  endforeach()
endfunction()

# A screen or control folder: its C++ view models and its QML files as one QML module.
# Where a folder holds several modules, FILES names each one's .cpp, .h and .qml files.
# The module's QML is reached at qrc:/<URI with dots as slashes>/<File>.qml; the engine needs
# addImportPath("qrc:/"); programs and tests link <name> and <name>plugin and import it with
# Q_IMPORT_QML_PLUGIN(<URI with dots as underscores>Plugin), e.g. Tessavo_Shared_ControlsPlugin.
function(tessavo_add_qml_library name)
  cmake_parse_arguments(ARG "" "URI" "DEPS;RESOURCES;FILES" ${ARGN})
  tessavo_target_sources(files FILES ${ARG_FILES} GLOB ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  set(qml ${files})
  list(FILTER qml INCLUDE REGEX "\\.qml$")
  list(TRANSFORM qml REPLACE "^${CMAKE_CURRENT_SOURCE_DIR}/" "")
  set(sources ${files})
  list(FILTER sources EXCLUDE REGEX "\\.qml$")
  set(headers ${files_headers})
  if(NOT sources AND NOT qml)
    # A folder that has no screens yet still gives its targets, so dependants link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE Qt6::Quick Qt6::Qml ${ARG_DEPS})
    add_library(${name}plugin INTERFACE)
    return()
  endif()
  string(REPLACE "." "/" uri_path ${ARG_URI})
  qt_add_library(${name} STATIC)
  qt_add_qml_module(${name}
    URI ${ARG_URI}
    VERSION 1.0
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    QML_FILES ${qml}
    SOURCES ${sources}
    RESOURCES ${ARG_RESOURCES})
  tessavo_include_root(${name} PUBLIC EXACT HEADERS ${headers})
  target_link_libraries(${name} PUBLIC Qt6::Quick Qt6::Qml ${ARG_DEPS} PRIVATE tessavo_warnings)
endfunction()
