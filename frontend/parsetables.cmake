# Generates the parser's tables at build time: bison computes the LALR(1)
# automaton of frontend/grammar.y (its own parser output is not used), and
# frontend/parsetables.py turns the XML report into C++ tables. A conflict the
# grammar does not resolve fails the build (%expect 0 in the grammar).
find_program(TNX_BISON bison REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TNX_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
set(TNX_PARSE_H ${TNX_GEN_DIR}/frontend/parsetables_gen.h)
set(TNX_PARSE_CPP ${TNX_GEN_DIR}/frontend/parsetables_gen.cpp)

add_custom_command(
  OUTPUT ${TNX_PARSE_H} ${TNX_PARSE_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TNX_GEN_DIR}/frontend
  COMMAND ${TNX_BISON} -Wall --xml=${TNX_GEN_DIR}/frontend/grammar.xml
          -o ${TNX_GEN_DIR}/frontend/grammar.unused.c ${CMAKE_SOURCE_DIR}/frontend/grammar.y
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/frontend/parsetables.py
          ${CMAKE_SOURCE_DIR}/frontend/grammar.y ${TNX_GEN_DIR}/frontend/grammar.xml
          ${TNX_PARSE_H} ${TNX_PARSE_CPP}
  DEPENDS ${CMAKE_SOURCE_DIR}/frontend/grammar.y ${CMAKE_SOURCE_DIR}/frontend/parsetables.py
  COMMENT "Generating parse tables from frontend/grammar.y"
  VERBATIM)

include_directories(${TNX_GEN_DIR})
list(APPEND TNX_SOURCES ${TNX_PARSE_H} ${TNX_PARSE_CPP})
