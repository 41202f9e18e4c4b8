// kelvaro-completion OUTPUT: writes the bash completion of the program's
// options to OUTPUT. On any error it says why, writes nothing and exits 1.
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/cli.hpp"
#include "tools/completion/completion.hpp"
#include "tools/output_file.hpp"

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
  return kelvaro::tools::write_output(output_name, script) ? 0 : 1;
}
