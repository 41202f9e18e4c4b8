// kelvaro-helpc SOURCE OUTPUT: compiles a help source into a help file. On
// any error it prints "file:line: message" lines, writes nothing and exits 1.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/helpc/helpc.hpp"
#include "tools/output_file.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kelvaro-helpc SOURCE OUTPUT\n";
    return 2;
  }
  const std::string source_name = argv[1];
  const std::string output_name = argv[2];
  std::ifstream in(source_name, std::ios::binary);
  if (!in) {
    std::cerr << source_name << ": cannot be read\n";
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const kelvaro::helpc::Result result = kelvaro::helpc::compile(source, source_name);
  if (!result.errors.empty()) {
    for (const std::string& e : result.errors) std::cerr << e << '\n';
    return 1;
  }
  return kelvaro::tools::write_output(output_name, result.bytes) ? 0 : 1;
}
