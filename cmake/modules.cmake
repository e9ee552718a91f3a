# How a folder becomes a library: every .cpp in it except tests (*_test.cpp) and
# program entry points (main.cpp, *_main.cpp); each test file is its own test program.
#
# Each folder sees only the floors below it: its include folder in the build tree holds
# symbolic links to the source folders it may include from, and nothing else, so an
# include that points up or sideways does not compile. The allowed lists are read from
# the rules table of scripts/check_layers.sh (longest folder prefix wins), the same
# table the layering check runs on. The module order inside a folder (runtime/, runtime/
# core/) is beyond what per-folder include links can see: one library, one include
# folder. The layering check alone enforces it (its "folder = modules" lines, which the
# pattern below leaves out).

set(VELMORAN_LAYER_RULES_FILE ${PROJECT_SOURCE_DIR}/scripts/check_layers.sh)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${VELMORAN_LAYER_RULES_FILE})
file(STRINGS ${VELMORAN_LAYER_RULES_FILE} velmoran_layer_rules
     REGEX "^[ \t]*\"[a-z_/]+:[a-z_/ ]*\"[ \t]*$")
if(NOT velmoran_layer_rules)
  message(FATAL_ERROR "no layering rules found in ${VELMORAN_LAYER_RULES_FILE}")
endif()

# The folders that code in `folder` (relative to the project root) may include from.
function(velmoran_allowed_floors folder out)
  set(best "")
  set(best_list "")
  foreach(line ${velmoran_layer_rules})
    string(STRIP "${line}" rule)
    string(REGEX REPLACE "^\"([^:]+):([^\"]*)\"$" "\\1" dir "${rule}")
    string(REGEX REPLACE "^\"([^:]+):([^\"]*)\"$" "\\2" list "${rule}")
    string(LENGTH "${dir}" dir_length)
    string(LENGTH "${best}" best_length)
    if((folder STREQUAL dir OR folder MATCHES "^${dir}/") AND dir_length GREATER best_length)
      set(best "${dir}")
      set(best_list "${list}")
    endif()
  endforeach()
  if(best STREQUAL "")
    message(FATAL_ERROR "no layering rule covers ${folder}: add one to ${VELMORAN_LAYER_RULES_FILE}")
  endif()
  separate_arguments(best_list)
  set(${out} ${best_list} PARENT_SCOPE)
endfunction()

# Makes <build>/include/<name>/ with a link for each allowed folder ("platform" links the
# whole platform folder, "platform/clock" links only that one inside a real folder).
function(velmoran_floor_dir name floors out)
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  # The links of an earlier configure go (only the links: never what they point to).
  file(GLOB children LIST_DIRECTORIES true ${root}/*)
  foreach(child ${children})
    if(IS_SYMLINK ${child})
      file(REMOVE ${child})
    elseif(IS_DIRECTORY ${child})
      file(GLOB grandchildren LIST_DIRECTORIES true ${child}/*)
      foreach(g ${grandchildren})
        if(IS_SYMLINK ${g})
          file(REMOVE ${g})
        endif()
      endforeach()
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${root})
  # A folder already given whole covers the ones below it.
  set(kept "")
  foreach(f ${floors})
    set(covered FALSE)
    foreach(g ${floors})
      if(f MATCHES "^${g}/")
        set(covered TRUE)
      endif()
    endforeach()
    if(NOT covered)
      list(APPEND kept ${f})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES kept)
  foreach(f ${kept})
    get_filename_component(parent ${root}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${f} ${root}/${f} SYMBOLIC)
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Gives a target the include folder of the floors its source folder may include from.
function(velmoran_include_floors target scope folder)
  velmoran_allowed_floors(${folder} floors)
  string(REPLACE "/" "_" key "${folder}")
  velmoran_floor_dir(${key} "${floors}" dir)
  target_include_directories(${target} ${scope} ${dir})
endfunction()

function(velmoran_library name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(_test|/main|_main)\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    velmoran_include_floors(${name} PUBLIC ${folder})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    velmoran_include_floors(${name} INTERFACE ${folder})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(tn ${t} NAME_WE)
    set(target ${name}_${tn})
    add_executable(${target} ${t})
    # A test may include its own folder's floors and the shared test support.
    target_link_libraries(${target} PRIVATE ${name} test_support GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      VELMORAN_BUILD_DIR="${PROJECT_BINARY_DIR}" VELMORAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30
      PROPERTIES ENVIRONMENT "VELMORAN_BUILD_DIR=${PROJECT_BINARY_DIR}")
  endforeach()
endfunction()
