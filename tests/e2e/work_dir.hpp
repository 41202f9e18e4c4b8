// A fresh working directory for the program under test: made the current one
// for the test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_dir.hpp"

namespace kelvaro::testing {

class InWorkDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = temp_dir_.emplace("kelvaro-e2e").path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    temp_dir_.reset();
  }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  [[nodiscard]] std::string read(const std::string& name) const {
    return test::read_bytes(dir_ / name);
  }

  std::filesystem::path dir_;

 private:
  std::optional<test::TempDir> temp_dir_;
  std::filesystem::path old_;
};

}  // namespace kelvaro::testing
