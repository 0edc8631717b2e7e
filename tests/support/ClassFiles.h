// Test helper for the class loader: writes class files assembled from text into a private folder,
// points developer-mode loading at it, records logger reports, and resets the VM when it goes
// (vmReset: threads, objects, arrays, classes and registers).
#pragma once

#include "support/RecordingLogger.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ClassFiles {
public:
    ClassFiles();
    ~ClassFiles();
    ClassFiles(const ClassFiles&) = delete;
    ClassFiles& operator=(const ClassFiles&) = delete;

    // Assembles text and writes it as dir/fileName; fails the test on an assembler error.
    void write(const std::string& fileName, const std::string& text);
    void writeBytes(const std::string& fileName, const std::vector<uint8_t>& bytes);
    // Loads the classes of an assembled text (or of class-file bytes) from a memory stream; the
    // handle of wanted.
    int loadText(const std::string& text, const char* wanted);
    int loadBytes(std::vector<uint8_t> bytes, const char* wanted);

    // Texts of the error reports so far, and the first one ("" when none).
    std::vector<std::string> errors() const;
    std::string firstError() const;
    void clearReports() { logger.reports.clear(); }

    std::filesystem::path dir;
    RecordingLogger logger;
};

std::vector<uint8_t> assembleOrFail(const std::string& text);
