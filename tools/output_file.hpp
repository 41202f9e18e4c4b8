// Writing a tool's output whole or not at all: written beside the output and
// renamed over it, so that a failed run leaves no half-written file.
#pragma once

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace kelvaro::tools {

// Writes bytes to the file name; on failure says so on standard error,
// leaves nothing behind and gives false.
inline bool write_output(const std::string& name, std::string_view bytes) {
  const std::string temp = name + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::cerr << name << ": cannot be written\n";
      (void)std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), name.c_str()) != 0) {
    std::cerr << name << ": cannot be written\n";
    (void)std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace kelvaro::tools
