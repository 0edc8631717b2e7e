// The workloads of bench/vesko, assembled into the build folder (VESKO_PROGRAM_DIR) for the
// benchmarks that run them in their own process.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The class file of a workload; empty, after a message, when it cannot be read.
inline std::vector<char> readVeskoProgram(const char* name)
{
    const std::string path = std::string(VESKO_PROGRAM_DIR) + "/" + name + ".sob";
    std::ifstream in(path, std::ios::binary);
    std::vector<char> classFile { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (classFile.empty())
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return classFile;
}
