# Shared settings for the project's own targets: warnings, sanitizers and test registration.

# Warnings and sanitizers apply to our code only, never to the libraries we link.
function(vorn_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(VORN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # A unity build includes the sources into one file, and g++ then takes their own anonymous
  # namespace types for types of an included header.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(VORN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# One precompiled header of the heavy third-party headers for the test programs of a folder, so
# each program does not parse QtTest, QCoro and nlohmann::json again. The programs that reuse it
# must link exactly these LIBS (the same libraries bring the same definitions).
#   vorn_test_pch(NAME client_test_pch LIBS keld_client vorn_test_support Qt6::Test [HEADERS ...])
function(vorn_test_pch)
  cmake_parse_arguments(P "" "NAME" "LIBS;HEADERS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${P_NAME}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Builds the shared precompiled header of this folder's tests.\n")
  endif()
  add_library(${P_NAME} OBJECT ${source})
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  vorn_target_defaults(${P_NAME})
  target_precompile_headers(${P_NAME} PRIVATE <QTest> <QObject> <QString> <QUrl> <QByteArray>
                            <nlohmann/json.hpp> <functional> <memory> <optional> ${P_HEADERS})
endfunction()

# Registers one test executable with ctest under a label.
#   vorn_add_test(NAME tst_json LABEL client SOURCES a.cpp LIBS keld_client [PCH client_test_pch]
#                 [ENV VAR=value] [TIMEOUT s] [OWN_DISPLAY])
# OWN_DISPLAY runs the test on a virtual X display of its own (tests/support/own_display), for the
# tests that drive the game through the X server.
function(vorn_add_test)
  cmake_parse_arguments(T "OWN_DISPLAY" "NAME;LABEL;TIMEOUT;PCH" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  vorn_target_defaults(${T_NAME})
  if(T_PCH)
    target_precompile_headers(${T_NAME} REUSE_FROM ${T_PCH})
    # Each test includes its own moc output, so the generated moc file is empty; without the
    # header it compiles in a blink instead of loading the whole precompiled header.
    set_source_files_properties(
      ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${T_NAME} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_OWN_DISPLAY)
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own_display
                                    $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "KELD_SERVICE=$<TARGET_FILE_DIR:${T_NAME}>/../bin/keld-service"
          "VORN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL};${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                                            ENVIRONMENT "${env}")
endfunction()
