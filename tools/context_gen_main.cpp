// quilo_contextgen <settings.json> <app-context folder> <output app_context.hpp>
//
// Writes the application context header (see context_gen.hpp).
#include <filesystem>
#include <fstream>
#include <iostream>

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
  const fs::path output = argv[3];
  std::error_code made;
  fs::create_directories(output.parent_path(), made);
  const fs::path temp = output.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << *header;
    if (!out.flush()) {
      std::cerr << "quilo_contextgen: cannot write " << temp << "\n";
      return 1;
    }
  }
  std::error_code ec;
  fs::rename(temp, output, ec);
  if (ec) {
    std::cerr << "quilo_contextgen: cannot write " << output << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
