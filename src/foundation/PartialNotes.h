// The note that a claim of a partial folder held as earlier writers wrote it (foundation/PartialFiles.h),
// still honoured by the sweep: which folder its writer made under the claim's name, told apart from
// any file or folder made later under the same inode number. The note is
//
//     folder <inode>[ born <seconds>.<nanoseconds>][ generation <number>]
//
// in decimal, with the folder's birth time and its generation number where the file system keeps
// them (at least one). A number freed by the folder's removal and given again gets another birth
// time and generation number. The device is no part of it: the folder lies beside its claim, and a
// disk attached again may come back under another device number.
#pragma once

#include <string>
#include <string_view>

// The note of the folder open in fd (O_PATH serves); "" when the file system keeps neither its
// birth time nor its generation number, so that no note can tell the folder from a later one.
std::string folderNoteOf(int fd);

// Whether text is a note as folderNoteOf writes it.
bool isFolderNote(std::string_view text);
