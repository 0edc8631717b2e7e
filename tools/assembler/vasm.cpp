// vasm: assembles Vesko assembly text into a class file, a trace text into a trace file, or
// prints a class file back as text.
//   vasm [-o out.sob] in.vasm      assemble (default output: the input name with ".sob"); every
//                                  class without a trace of its own gets one from its source lines;
//                                  warnings go to standard error and the file is still written
//   vasm -t [-o out.trace] in.txt  scramble trace lines into a trace file
//   vasm -d [-o out.vasm] in.sob   disassemble (default output: standard output)
#include "assembler/CAssembler.h"
#include "assembler/CDisassembler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool readFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  data = s.str();
  return !in.bad();
}

bool writeFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

std::string replaceExtension(const std::string& path, const std::string& ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

const char kUsage[] =
    "usage: vasm [-o out.sob] in.vasm       assemble (default output: the input name with .sob)\n"
    "       vasm -t [-o out.trace] in.txt   write a trace file, one trace line per text line\n"
    "       vasm -d [-o out.vasm] in.sob    disassemble (default output: standard output)\n"
    "       vasm --help                     this text\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  char mode = 'a';
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-d" || arg == "-t") mode = arg[1];
    else if (arg == "-o" && i + 1 < argc) output = argv[++i];
    else if (!arg.empty() && arg[0] == '-') return usage();
    else if (input.empty()) input = arg;
    else return usage();
  }
  if (input.empty()) return usage();
  std::string data;
  if (!readFile(input, data)) {
    std::fprintf(stderr, "vasm: cannot read %s\n", input.c_str());
    return 1;
  }
  if (mode == 'd') {
    std::string text = disassembleClassFile(std::vector<uint8_t>(data.begin(), data.end()));
    if (output.empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
    return writeFile(output, text.data(), text.size()) ? 0 : 1;
  }
  std::vector<uint8_t> bytes;
  if (mode == 't') {
    bytes = assembleTraceFile(data);
    if (output.empty()) output = replaceExtension(input, ".trace");
  } else {
    CAssembler assembler;
    assembler.traceSourceLines(std::filesystem::path(input).filename().string());
    const bool assembled = assembler.assemble(data, bytes);
    for (const std::string& warning : assembler.warnings())
      std::fprintf(stderr, "%s: %s\n", input.c_str(), warning.c_str());
    if (!assembled) {
      std::fprintf(stderr, "%s: %s\n", input.c_str(), assembler.lastError().c_str());
      return 1;
    }
    if (output.empty()) output = replaceExtension(input, ".sob");
  }
  if (!writeFile(output, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "vasm: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
