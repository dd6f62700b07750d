# Formula compiler and evaluator on arbitrary bytes. The language is std-only, so the target builds
# its one source directly instead of the whole system library.
qiv_fuzz(ExpressionFuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Expression.cpp ${CMAKE_SOURCE_DIR}/Source/QIVSceneLoader/Control/QivExpression.cpp)
target_include_directories(ExpressionFuzz PRIVATE ${CMAKE_SOURCE_DIR}/Source/QIVSceneLoader)
