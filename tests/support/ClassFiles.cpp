// The class-file test helper.
#include "support/ClassFiles.h"

#include "assembler/CAssembler.h"
#include "host/ImportPath.h"
#include "host/MemoryCodeStream.h"
#include "shell/CodeStreamSource.h"
#include "vm/ClassTable.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Keeps the bytes of a memory stream alive as long as the stream (the loader frees it).
class OwningMemoryStream : public CMemoryCodeStream {
public:
    // The vector is moved into the member before setBuffer points at it, so the buffer's lifetime
    // is exactly the stream's.
    explicit OwningMemoryStream(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
        setBuffer(m_bytes.data(), static_cast<int>(m_bytes.size()));
    }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

// On an assembler failure the test fails non-fatally and gets back whatever bytes the assembler
// left, so callers keep running.
std::vector<uint8_t> assembleOrFail(const std::string& text)
{
    CAssembler assembler;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(assembler.assemble(text, bytes)) << assembler.lastError() << "\n" << text;
    return bytes;
}

// The counter gives each instance in the process its own folder. remove_all clears leftovers from
// an earlier run that used the same number, and TMPDIR falls back to /tmp when it is unset.
ClassFiles::ClassFiles()
{
    static int counter = 0;
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp ? tmp : "/tmp") / ("classes-" + std::to_string(++counter));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setCodeStreamSource(false, nullptr);
    setImportPath(dir.c_str());
}

// The VM is reset before the import path and code stream source are switched back, so loaded
// classes are dropped while loading still points at this folder. The folder itself stays on disk.
ClassFiles::~ClassFiles()
{
    vmReset();
    setImportPath(nullptr);
    setCodeStreamSource(true, nullptr);
}

void ClassFiles::write(const std::string& fileName, const std::string& text)
{
    writeBytes(fileName, assembleOrFail(text));
}

void ClassFiles::writeBytes(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    // Binary mode writes the class bytes unchanged; an existing file of the same name is
    // truncated.
    std::ofstream out(dir / fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int ClassFiles::loadText(const std::string& text, const char* wanted)
{
    return loadBytes(assembleOrFail(text), wanted);
}

// The stream, and with it the bytes, is handed over to RawLoadClass; its return value is the
// handle of wanted.
int ClassFiles::loadBytes(std::vector<uint8_t> bytes, const char* wanted)
{
    return RawLoadClass(std::make_unique<OwningMemoryStream>(std::move(bytes)), wanted);
}

// Only reports at level "error" are kept, in the order they were logged; warnings are left out.
std::vector<std::string> ClassFiles::errors() const
{
    std::vector<std::string> texts;
    for (const RecordingLogger::Report& report : logger.reports)
        if (report.level == "error")
            texts.push_back(report.text);
    return texts;
}

std::string ClassFiles::firstError() const
{
    std::vector<std::string> texts = errors();
    return texts.empty() ? std::string() : texts.front();
}
