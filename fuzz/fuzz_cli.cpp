// The command line on arbitrary arguments (split at NUL bytes): parsing
// ends with a status of 0 or 2, or hands over a command line whose texts
// are UTF-8. Jobs are not run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "text/text_scan.hpp"
#include "zrk_tm_temp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"varnok"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::ostringstream sink;
  std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
  std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
  varnok::Cli cli;
  const auto status = varnok::parse_cli(static_cast<int>(args.size()), argv.data(), cli);
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
  if (status && *status != 0 && *status != 2) std::abort();
  if (!status) {
    for (const std::string& file : cli.filenames)
      if (!zrk_tm_temp::is_valid_utf8(file)) std::abort();
    if (cli.directory && !zrk_tm_temp::is_valid_utf8(*cli.directory)) std::abort();
  }
  return 0;
}
