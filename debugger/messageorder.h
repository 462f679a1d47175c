// Rearranging the message list for the source display.
#pragma once

struct RequestContext;
struct ErrorMessage;

// Detaches the list from the error state and returns its first entry, so
// that a new parse records into an empty list.
ErrorMessage *takeMessages(RequestContext *ctx);

// Frees a detached list.
void freeMessages(RequestContext *ctx, ErrorMessage *list);

// Keeps the first entry of each file name, dropping later entries of the
// same file and entries without a file. Returns the remaining list.
ErrorMessage *onePerFile(RequestContext *ctx, ErrorMessage *list);

// Sorts the entries of each file by line and column, keeping the order of
// equal positions; entries without a file are sorted among themselves. The
// places each file's entries take in the list do not change.
void sortMessages(RequestContext *ctx);

// Whether some entry of the list names the file.
bool listNamesFile(RequestContext *ctx, const char *file);
