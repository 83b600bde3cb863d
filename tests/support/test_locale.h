// The locales the test set-up makes (scripts/setup.sh --test).
#pragma once
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

// Sets LC_ALL to locale and says whether it is installed; a missing one
// fails the test where CI is set, so that no machine passes by skipping,
// and leaves the test to skip elsewhere.
inline bool set_test_locale(const char* locale) {
  if (setlocale(LC_ALL, locale)) return true;
  const char* ci = getenv("CI");
  if (ci && strcmp(ci, "true") == 0) ADD_FAILURE() << locale << " is not installed";
  return false;
}
