#pragma once
// A parameterised test's name, from how its case prints: letters and digits, each run of
// anything else one underscore. ctest lists the tests by these names, so they must say what is
// tried and stay the same from build to build (CMake's discovery would otherwise append the
// case's bytes, pointers and all).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name;
    bool gap = false;
    for (const char c : ::testing::PrintToString(info.param)) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        if (gap && !name.empty()) name += '_';
        name += c;
        gap = false;
      } else {
        gap = true;
      }
    }
    return name.empty() ? "blank" : name;
  }
};
