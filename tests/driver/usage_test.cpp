#include "driver/usage.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/messages.h"
#include "tests/output/stdout_capture.h"

namespace {

// The version text in German, through the build tree's catalogue, with the
// given authors; empty when the locale or the catalogue is missing.
std::string german_version_text(const char* authors) {
  std::string previous_locale = setlocale(LC_ALL, nullptr);
  std::string previous_folder = bindtextdomain(message_domain, nullptr);
  std::string text;
  const std::string catalogue =
      std::string(TARV_BUILD_LOCALEDIR) + "/de/LC_MESSAGES/" + message_domain + ".mo";
  if (setlocale(LC_ALL, "de_DE.UTF-8") && access(catalogue.c_str(), R_OK) == 0) {
    bindtextdomain(message_domain, TARV_BUILD_LOCALEDIR);
    text = captured_stdout([&] { print_version_text("tarv", "Ostra vornel", "1.0.0", authors); });
  }
  bindtextdomain(message_domain, previous_folder.c_str());
  setlocale(LC_ALL, previous_locale.c_str());
  return text;
}

std::string second_line(const std::string& text) {
  size_t start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// The authors go through the catalogue, which gives them the form the
// German sentence needs; an empty setting must not fetch the catalogue's
// header, which is what the translation of "" is.
TEST(VersionText, AuthorsTakeTheCataloguesFormAndEmptyStaysEmpty) {
  std::string named = german_version_text("the tarv developers");
  if (named.empty()) GTEST_SKIP() << "no de_DE.UTF-8 locale or no built German catalogue";
  EXPECT_EQ(second_line(named), "Geschrieben von den tarv-Entwicklern.");
  EXPECT_EQ(second_line(german_version_text("")), "Geschrieben von .");
}

}  // namespace
