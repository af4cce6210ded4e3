// Test entry for suites of widgets: one QApplication for the whole run, made only when tests
// run, so that listing them needs no display.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests))
    return RUN_ALL_TESTS();
  QApplication App(argc, argv);
  return RUN_ALL_TESTS();
}
