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

# Test programs that link the same libraries are built as one program of a group: their sources are
# compiled a few to a unit (VORN_TEST_BATCH), so the heavy templates they share (QCoro, QtTest,
# nlohmann::json, the fixtures) are made once a unit instead of once a test, and the group is
# moc'ed and linked once. Each test keeps its ctest name, label and properties and still runs
# in a process of its own: ctest starts "<group> <test name>", and the group's main runs that
# test's own main. In a unit each test source is included inside a namespace of its own, so its
# file-local names never meet another test's; a source that must declare at global scope
# (Q_DECLARE_METATYPE, a specialisation in another namespace) is compiled in a unit of its own.
set(VORN_TEST_BATCH 6 CACHE STRING "Test sources of a test group compiled together in one unit")

# Registers one test with ctest under a label.
#   vorn_add_test(NAME tst_json LABEL client SOURCES a.cpp LIBS keld_client [PCH client_test_pch]
#                 [GROUP client_tests] [ENV VAR=value] [TIMEOUT s] [OWN_DISPLAY])
# Without GROUP the test is an executable of its own, NAME. With GROUP it joins that group's
# program (one source per test; the group reuses the PCH of its first test and links the LIBS
# of every test).
# OWN_DISPLAY runs the test on a virtual X display of its own (tests/support/own_display), for the
# tests that drive the game through the X server.
function(vorn_add_test)
  cmake_parse_arguments(T "OWN_DISPLAY" "NAME;LABEL;TIMEOUT;PCH;GROUP" "SOURCES;LIBS;ENV;LABELS"
                        ${ARGN})
  # A test that starts its own program again for a child stays a program of its own: the group's
  # program takes longer to start, and such a child is timed by its test.
  set(group ${T_GROUP})
  foreach(source ${T_SOURCES})
    file(READ ${source} text)
    if(text MATCHES "applicationFilePath\\(\\)")
      set(group)
    endif()
  endforeach()
  if(group)
    if(NOT TARGET ${T_GROUP})
      vorn_test_group_create(${T_GROUP} "${T_PCH}")
    endif()
    target_link_libraries(${T_GROUP} PRIVATE ${T_LIBS})
    list(TRANSFORM T_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    set_property(TARGET ${T_GROUP} APPEND PROPERTY VORN_GROUP_TESTS ${T_NAME})
    set_property(TARGET ${T_GROUP} APPEND PROPERTY VORN_GROUP_SOURCES ${T_SOURCES})
    set(program ${T_GROUP})
    set(arguments ${T_NAME})
  else()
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
    if(T_GROUP)
      # Left out of its group: moc'ed like the group, and built after what the group needs.
      set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
      if(NOT TARGET ${T_GROUP})
        vorn_test_group_create(${T_GROUP} "${T_PCH}")
      endif()
      add_dependencies(${T_NAME} ${T_GROUP})
    endif()
    set(program ${T_NAME})
    set(arguments)
  endif()
  if(T_OWN_DISPLAY)
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own_display
                                    $<TARGET_FILE:${program}> ${arguments})
  else()
    add_test(NAME ${T_NAME} COMMAND ${program} ${arguments})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "KELD_SERVICE=$<TARGET_FILE_DIR:${program}>/../bin/keld-service"
          "VORN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL};${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                                            ENVIRONMENT "${env}")
endfunction()

# The group's program; its units and main are written once the folder has registered its tests.
function(vorn_test_group_create group pch)
  add_executable(${group})
  vorn_target_defaults(${group})
  # The units include the test sources, so g++ takes a test's anonymous namespace types for
  # types of an included header (as in any unity build).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${group} PRIVATE -Wno-subobject-linkage)
  endif()
  # The group makes its own units; CMake's unity build would merge them again.
  set_target_properties(${group} PROPERTIES AUTOMOC ON UNITY_BUILD OFF
                                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(pch)
    target_precompile_headers(${group} REUSE_FROM ${pch})
    set_source_files_properties(
      ${CMAKE_CURRENT_BINARY_DIR}/${group}_autogen/mocs_compilation.cpp
      ${CMAKE_CURRENT_BINARY_DIR}/${group}/main.cpp
      TARGET_DIRECTORY ${group} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # A deferred call's arguments are read when it runs: the group's name is written in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL vorn_test_group_write ${group})")
endfunction()

# Writes the group's units and its main (a file is rewritten only when its text changes).
function(vorn_test_group_write group)
  get_target_property(tests ${group} VORN_GROUP_TESTS)
  get_target_property(sources ${group} VORN_GROUP_SOURCES)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${group})
  set(units)
  set(declarations "")
  set(entries "")
  # Tests share a unit only with tests that include the same fixture headers of their folder, so a
  # unit shows each test exactly the helpers it would see alone (two fixtures may well declare the
  # same helper). A source that must declare at global scope (Q_DECLARE_METATYPE, a
  # specialisation in another namespace) gets a unit of its own, only its main renamed.
  set(kinds)
  list(LENGTH tests count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET tests ${i} test)
    list(GET sources ${i} source)
    string(MAKE_C_IDENTIFIER ${test} id)
    set(run vorn_test_${id}_main)
    string(APPEND declarations "int ${run}(int argc, char **argv);\n")
    string(APPEND entries "    {\"${test}\", &${run}},\n")
    file(READ ${source} text)
    if(text MATCHES "Q_DECLARE_METATYPE|(^|\n)namespace [A-Za-z_]|(^|\n)template ?<>")
      file(CONFIGURE OUTPUT ${dir}/${test}.cpp @ONLY CONTENT
           "// Generated: ${test} in the program ${group}.\n#define main ${run}\n#include \"${source}\"\n")
      list(APPEND units ${dir}/${test}.cpp)
      continue()
    endif()
    get_filename_component(source_dir ${source} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
    string(REGEX MATCHALL "(^|\n)#include \"[^\"\n]*\"" local "${text}")
    list(FILTER local INCLUDE REGEX "\"(${folder}/)?[^/\"]+\\.h\"")
    list(TRANSFORM local STRIP)
    list(SORT local)
    string(MAKE_C_IDENTIFIER "kind ${local}" kind)
    if(NOT kind IN_LIST kinds)
      list(APPEND kinds ${kind})
      set(${kind})
    endif()
    list(APPEND ${kind} ${i})
  endforeach()
  # Each kind in as few units as VORN_TEST_BATCH allows, its tests spread evenly over them.
  set(unit_index 0)
  foreach(kind ${kinds})
    list(LENGTH ${kind} kind_count)
    math(EXPR unit_count "(${kind_count} + ${VORN_TEST_BATCH} - 1) / ${VORN_TEST_BATCH}")
    set(placed 0)
    set(unit_number 1)
    set(batch_includes "")
    set(batch_body "")
    foreach(i ${${kind}})
      list(GET tests ${i} test)
      list(GET sources ${i} source)
      string(MAKE_C_IDENTIFIER ${test} id)
      # The headers the test includes come first, at global scope; its own text then goes inside
      # its namespace (its includes there find their headers already included).
      file(READ ${source} text)
      get_filename_component(source_dir ${source} DIRECTORY)
      string(REGEX MATCHALL "(^|\n)#include [^\n]*" includes "${text}")
      foreach(line ${includes})
        string(STRIP "${line}" line)
        if(line MATCHES "\\.moc\"")
          continue()
        endif()
        # A quoted include found beside the test is written with its full path.
        if(line MATCHES "^#include \"([^\"]+)\"")
          set(header ${CMAKE_MATCH_1})
          if(EXISTS ${source_dir}/${header})
            set(line "#include \"${source_dir}/${header}\"")
          endif()
        endif()
        string(APPEND batch_includes "${line}\n")
      endforeach()
      string(APPEND batch_body "namespace vorn_test_${id} {\n#include \"${source}\"\n}\n"
             "int vorn_test_${id}_main(int argc, char **argv)\n{\n"
             "    return vorn_test_${id}::main(argc, argv);\n}\n")
      math(EXPR placed "${placed} + 1")
      math(EXPR share "(${kind_count} * ${unit_number} + ${unit_count} - 1) / ${unit_count}")
      if(placed GREATER_EQUAL share)
        file(CONFIGURE OUTPUT ${dir}/unit_${unit_index}.cpp @ONLY CONTENT
             "// Generated: tests of the program ${group}, each in a namespace of its own.\n${batch_includes}\n${batch_body}")
        list(APPEND units ${dir}/unit_${unit_index}.cpp)
        math(EXPR unit_index "${unit_index} + 1")
        math(EXPR unit_number "${unit_number} + 1")
        set(batch_includes "")
        set(batch_body "")
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/main.cpp @ONLY CONTENT [=[
// Generated: the program @group@ holds several test programs; the first argument names the one to
// run, which gets the remaining arguments and, as its program name, its own name beside this
// program. A test that starts this program again for a child of its own passes its own
// arguments: the name chosen is kept in VORN_TEST_PROGRAM for it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

@declarations@
namespace {

struct Program
{
    const char *name;
    int (*run)(int argc, char **argv);
};

const Program programs[] = {
@entries@};

const Program *find(const char *name)
{
    for (const Program &program : programs) {
        if (std::strcmp(program.name, name) == 0)
            return &program;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const Program *program = argc > 1 ? find(argv[1]) : nullptr;
    int first = 2;
    if (program) {
        setenv("VORN_TEST_PROGRAM", program->name, 1);
    } else if (const char *chosen = std::getenv("VORN_TEST_PROGRAM")) {
        program = find(chosen);
        first = 1;
    }
    if (!program) {
        std::fprintf(stderr, "usage: %s <test> [test arguments]\ntests:\n", argv[0]);
        for (const Program &each : programs)
            std::fprintf(stderr, "  %s\n", each.name);
        return 2;
    }
    std::string self = argv[0];
    const std::size_t slash = self.rfind('/');
    std::string path = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1))
                       + program->name;
    std::vector<char *> arguments{path.data()};
    for (int i = first; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    return program->run(static_cast<int>(arguments.size()) - 1, arguments.data());
}
]=])
  # The test sources are not compiled themselves (their units include them), but AUTOMOC reads
  # them for the moc output each includes.
  set_source_files_properties(${sources} TARGET_DIRECTORY ${group} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${group} PRIVATE ${dir}/main.cpp ${units} ${sources})
endfunction()
