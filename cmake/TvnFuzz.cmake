# The fuzz configuration (TVN_FUZZ=ON): the platform, host dataset and engine libraries,
# the engine tests and their support (the targets make their seeds with it),
# and fuzz/, all instrumented for libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer. One build serves the fuzz targets and the
# sanitizer run of the engine tests (scripts/sanitize.sh).
# Needs clang (CMAKE_CXX_COMPILER=clang++); the GUI and the other folders are
# not part of it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TVN_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

# -O1 with line tables only: the sanitizers still name file and line in their
# reports, and the build costs a good part less than -O2 with full debug
# information.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG")

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(CURL REQUIRED)  # platform/ftp, compiled with the rest of platform

enable_testing()
include(GoogleTest)

set(TVN_FUZZ_FOLDERS)
foreach(root IN ITEMS platform dataset_base engine tests/support tests/engine)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt)
  list(APPEND TVN_FUZZ_FOLDERS ${lists})
endforeach()
foreach(list_file IN LISTS TVN_FUZZ_FOLDERS)
  get_filename_component(folder ${list_file} DIRECTORY)
  add_subdirectory(${folder})
endforeach()
add_subdirectory(fuzz)
