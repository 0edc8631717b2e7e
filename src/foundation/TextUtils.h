// Small routines on zero-terminated byte texts: joining texts and splitting a text into tokens
// without hidden state.
#pragma once

// dst becomes s1 and every further text up to the first null one, appended in order (a null s1
// leaves dst empty). The caller gives dst room for the result. Returns dst.
char* concatStrings(char* dst, const char* s1, ...) __attribute__((sentinel));

// The next token of text (or of *context when text is null) delimited by the bytes of
// delimiters; the delimiter that ends it is overwritten with a zero byte. *context is left after
// the token. Null when only delimiters were left.
char* strtokReentrant(char* text, const char* delimiters, char** context);
