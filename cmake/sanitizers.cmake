# Opt-in instrumented builds, each in a build folder of its own; the default build is
# untouched. VELMORAN_SANITIZE: ON (or address) builds everything under ASan and UBSan,
# thread under ThreadSanitizer (g++ or clang++), for running the whole suite.
# VELMORAN_FUZZ: ASan and UBSan with clang's libFuzzer coverage, and the fuzz/ targets.
set(VELMORAN_SANITIZE OFF CACHE STRING "Sanitizers for the whole build: OFF, ON/address, thread")
set_property(CACHE VELMORAN_SANITIZE PROPERTY STRINGS OFF ON address thread)
option(VELMORAN_FUZZ "Build the libFuzzer targets in fuzz/ (clang++ only; sanitizers on)" OFF)

if(VELMORAN_SANITIZE STREQUAL "thread")
  if(VELMORAN_FUZZ)
    message(FATAL_ERROR "VELMORAN_FUZZ runs under ASan and UBSan, not with VELMORAN_SANITIZE=thread")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(VELMORAN_SANITIZE OR VELMORAN_FUZZ)
  if(VELMORAN_SANITIZE AND NOT VELMORAN_SANITIZE MATCHES "^(ON|on|On|address|TRUE|true|1|YES|yes)$")
    message(FATAL_ERROR "VELMORAN_SANITIZE is OFF, ON (address) or thread, not ${VELMORAN_SANITIZE}")
  endif()
  # UBSan halts on its first report, so that a finding fails the test or the fuzz run.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELMORAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORAN_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
