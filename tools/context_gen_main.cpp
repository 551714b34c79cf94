// quilo_contextgen <settings.json> <app-context folder> <output app_context.hpp>
//
// Writes the application context header (see context_gen.hpp).
#include <filesystem>
#include <iostream>

#include "common/atomic_file.hpp"
#include "context_gen.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: quilo_contextgen <settings.json> <app-context folder> <output app_context.hpp>\n";
    return 2;
  }
  auto header = quilo::tools::generate_context_header(argv[1], argv[2]);
  if (!header) {
    std::cerr << "quilo_contextgen: " << header.error() << "\n";
    return 1;
  }
  std::error_code ignored;  // a folder that cannot be made shows up as the write's own error
  fs::create_directories(fs::path(argv[3]).parent_path(), ignored);
  if (auto written = quilo::write_file_atomically(argv[3], *header); !written) {
    std::cerr << "quilo_contextgen: cannot write " << argv[3] << ": " << written.error() << "\n";
    return 1;
  }
  return 0;
}
