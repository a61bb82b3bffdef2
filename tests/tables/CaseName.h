#pragma once
// Names a table-driven test case after the `name` field of its row.

#include <gtest/gtest.h>

#include <string>

namespace tilvero::testing {

struct CaseName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return std::string(row.param.name);
  }
};

}  // namespace tilvero::testing
