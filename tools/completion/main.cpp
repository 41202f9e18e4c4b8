// kelvaro-completion OUTPUT: writes the bash completion of the program's
// options to OUTPUT. On any error it says why, writes nothing and exits 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/cli.hpp"
#include "tools/completion/completion.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kelvaro-completion OUTPUT\n";
    return 2;
  }
  const std::string output_name = argv[1];
  std::string script;
  try {
    using namespace kelvaro;
    script =
        completion::bash_script(completion::completed_options(option_table(), &Options::printer));
  } catch (const std::invalid_argument& e) {
    std::cerr << "kelvaro-completion: " << e.what() << '\n';
    return 1;
  }
  // Written beside the output and renamed over it, so a failed run leaves no
  // half-written script.
  const std::string temp = output_name + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(script.data(), static_cast<std::streamsize>(script.size()));
    out.close();
    if (!out) {
      std::cerr << output_name << ": cannot be written\n";
      (void)std::remove(temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), output_name.c_str()) != 0) {
    std::cerr << output_name << ": cannot be written\n";
    (void)std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
