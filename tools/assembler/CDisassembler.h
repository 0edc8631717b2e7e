// Prints class-file bytes back as assembly text. Records that the text form can restore exactly
// are listed table by table; anything else (bad markers, short data, a trace not in the writer's
// form) is listed as raw bytes, so assembling the listing always gives the same bytes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string disassembleClassFile(const std::vector<uint8_t>& bytes);
