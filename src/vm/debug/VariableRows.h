// The rows of a page's variable list (statics, members, locals): a gap, the variable's name and
// its value as HTML text, its handles as links.
#pragma once

#include "vm/VeskoValue.h"
#include "vm/debug/DebugPageWriter.h"

#include <string>

// nameCell is page text: a name from a class file is escaped by the caller.
inline void writeVariableRow(CDebugPageWriter* writer, const std::string& nameCell, CVeskoValue value)
{
    writer->beginRow();
    writer->cell("&nbsp&nbsp");
    writer->cell("%s", nameCell.c_str());
    writer->beginCell();
    writeValueText(value, writer);
    writer->endCell();
    writer->endRow();
}
