// The order in which PAN archive files of a title are searched: "t-000003.pan" before
// "t-000001.pan" before "t-000000.pan", so that a lump in a higher-numbered archive hides the
// same id in a lower one.
#pragma once

#include <string>
#include <vector>

// Whether archive name a is searched before b: the first number after the first '-' is greater,
// or it is equal and the second number is greater.
bool panArchiveComesBefore(const char* a, const char* b);
// Sorts bare archive names into search order.
void sortPanArchiveNames(std::vector<std::string>& names);
