# Tests whose reference is the x87 itself: built only where long double is
# the coprocessor's 80-bit format (x86-64 with GCC or Clang). Elsewhere the
# whole-program digests, equal to the ones taken here, stand for them.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
  #include <limits>
  static_assert(std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384);
  int main() {}" DEMOS_LONG_DOUBLE_IS_X87)
if(DEMOS_LONG_DOUBLE_IS_X87)
  add_executable(extended_differential ${CMAKE_CURRENT_SOURCE_DIR}/x87/extended_differential.cpp)
  target_link_libraries(extended_differential PRIVATE test_base GTest::gtest_main)
  # At most 15 s a case in the sanitizer build on 2 loaded cores.
  # The table case's reference is the C library's correctly rounded sine,
  # which the Windows C run time lacks (coprocessor/extended.h): there the
  # tables' own test (TrigTables) and the digests stand for it.
  set(native_only "")
  if(WIN32)
    set(native_only TEST_FILTER "-ExtendedDifferential.TableSinesAndCosines")
  endif()
  discover_unit_tests(extended_differential ${native_only} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 90)
endif()
