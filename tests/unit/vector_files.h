// The reference streams under the test data directory.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quartet::test {

// The whole of data/vectors/<file>; empty if it cannot be read.
inline std::vector<uint8_t> read_vector_file(const std::string& file) {
  std::ifstream in(std::string(QUARTET_TEST_DATA) + "/vectors/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quartet::test
