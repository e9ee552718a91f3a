# Opt-in instrumented builds, each in a build folder of its own; the default build is
# untouched. VELMORAN_SANITIZE: everything under ASan and UBSan (g++ or clang++), for
# running the whole suite. VELMORAN_FUZZ: the same with clang's libFuzzer coverage, and
# the fuzz/ targets built.
option(VELMORAN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VELMORAN_FUZZ "Build the libFuzzer targets in fuzz/ (clang++ only; sanitizers on)" OFF)

if(VELMORAN_SANITIZE OR VELMORAN_FUZZ)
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
