# Shared build helpers.

set(KNT_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# knt_library(NAME <target> DIR <folder> [QT_FREE] [AUTOMOC] LIBS <deps...> [EXCLUDE <subfolders...>])
# A static library made of every .cpp below DIR, less the subfolders named in EXCLUDE (they build
# targets of their own); headers are included as "folder/File.h" from src/.
function(knt_library)
  cmake_parse_arguments(K "QT_FREE;AUTOMOC" "NAME;DIR" "LIBS;PCH;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${K_DIR}/*.cpp ${K_DIR}/*.h ${K_DIR}/*.qrc)
  foreach(sub IN LISTS K_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${K_DIR}/${sub}/")
  endforeach()
  add_library(${K_NAME} STATIC ${srcs})
  target_include_directories(${K_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${K_NAME} PRIVATE ${KNT_WARNINGS})
  target_link_libraries(${K_NAME} PUBLIC ${K_LIBS})
  set_target_properties(${K_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(K_AUTOMOC)
    set_target_properties(${K_NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  if(K_PCH)
    target_precompile_headers(${K_NAME} PRIVATE ${K_PCH})
  elseif("Qt6::Widgets" IN_LIST K_LIBS)
    # Widget libraries parse the same large Qt headers in every file: compile them once.
    target_precompile_headers(${K_NAME} PRIVATE <QWidget> <QPainter> <QString> <QObject> <QTimer>
                              <vector> <string> <memory> <functional> <optional> <algorithm>)
  endif()
endfunction()

# knt_test_suite(NAME <suite> DIR <folder> [AUTOMOC] LIBS <deps...>)
# One GoogleTest executable made of every .cpp in DIR, its cases registered with CTest.
function(knt_test_suite)
  cmake_parse_arguments(K "AUTOMOC" "NAME;DIR" "LIBS;PCH" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${K_DIR}/*.cpp)
  if(NOT srcs)
    message(FATAL_ERROR "Test suite ${K_NAME}: no sources in ${K_DIR}")
  endif()
  add_executable(${K_NAME} ${srcs})
  target_compile_options(${K_NAME} PRIVATE ${KNT_WARNINGS})
  target_include_directories(${K_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${K_NAME} PRIVATE ${K_LIBS} GTest::gtest GTest::gmock)
  if(K_AUTOMOC)
    set_target_properties(${K_NAME} PROPERTIES AUTOMOC ON)
  endif()
  if(K_PCH)
    target_precompile_headers(${K_NAME} PRIVATE ${K_PCH})
  else()
    target_precompile_headers(${K_NAME} PRIVATE <gtest/gtest.h> <vector> <string> <memory>)
  endif()
  gtest_discover_tests(${K_NAME} NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KNT_SOURCE_DIR=${PROJECT_SOURCE_DIR};KNT_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
