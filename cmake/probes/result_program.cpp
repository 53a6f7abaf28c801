// A test program on the windows tests' own main, with one case that passes and one that fails:
// the check that cmake/wine-run takes a program's result when wine reaps it after its end.
#include <gtest/gtest.h>

TEST(Result, Passes) { SUCCEED(); }

TEST(Result, Fails) { ADD_FAILURE() << "failing on purpose"; }
