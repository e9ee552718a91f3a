// Test support for the file layer's users (header only, for tests that link common): a
// scratch folder of the test's own and the layer's message lines captured, not printed.
#pragma once

#include "common/dos_file.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

class FileLayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.root.empty());
    root = scratch.root;
    messages().clear();
    dos_file::set_message_sink(capture);
  }
  void TearDown() override { dos_file::set_message_sink(nullptr); }

  std::string path(const std::string &name) const { return scratch.path(name); }
  void put(const std::string &name, const std::string &bytes) const { scratch.put(name, bytes); }
  std::string get(const std::string &name) const { return scratch.get(name); }
  // The lines the file layer reported, oldest first.
  static std::vector<std::string> &messages() {
    static std::vector<std::string> lines;
    return lines;
  }

  test_support::ScratchDir scratch{"velm-files"};
  std::string root;

private:
  static void capture(std::string_view line) { messages().emplace_back(line); }
};
