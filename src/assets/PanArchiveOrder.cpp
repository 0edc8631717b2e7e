// Archive search order from the numbers in the archive file names.
#include "assets/PanArchiveOrder.h"

#include <algorithm>
#include <utility>

#include "foundation/Tokenizer.h"

namespace {
// The two numbers of a name split at '-': the second and third tokens.
std::pair<int, int> archiveNumbers(const char* name)
{
    CTokenizer tokens;
    tokens.setSeparators("-");
    tokens.setText(name ? name : "");
    tokens.nextToken();
    const int first = CTokenizer::toInt(tokens.nextToken());
    const int second = CTokenizer::toInt(tokens.nextToken());
    return {first, second};
}
} // namespace

bool panArchiveComesBefore(const char* a, const char* b)
{
    return archiveNumbers(a) > archiveNumbers(b);
}

void sortPanArchiveNames(std::vector<std::string>& names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return panArchiveComesBefore(a.c_str(), b.c_str()); });
}
