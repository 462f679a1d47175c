// Sorting the message list by file and position for the source display.
#include "debugger/messageorder.h"

#include <cassert>
#include <cstring>

#include "base/context.h"
#include "base/memory.h"
#include "errors/messages.h"

namespace {

// File names compare byte for byte; two missing names are the same.
bool sameFile(const char *a, const char *b) {
  // The pointer test also settles two nulls; strcmp is reached only when both names exist.
  return a == b || (a && b && strcmp(a, b) == 0);
}

// Stable merge sort of entries by position.
void sortByPosition(ErrorMessage **a, ErrorMessage **tmp, size_t n) {
  if (n < 2) return;
  size_t half = n / 2;
  // Both halves can share tmp, because each is finished and copied back before the merge below
  // starts using it.
  sortByPosition(a, tmp, half);
  sortByPosition(a + half, tmp, n - half);
  size_t i = 0, j = half, k = 0;
  while (i < half && j < n) {
    Position pi{a[i]->position, a[i]->file}, pj{a[j]->position, a[j]->file};
    // The right half wins only when strictly earlier; on a tie the left entry goes first, which
    // keeps the sort stable.
    tmp[k++] = comparePositions(pj, pi) < 0 ? a[j++] : a[i++];
  }
  while (i < half) tmp[k++] = a[i++];
  while (j < n) tmp[k++] = a[j++];
  memcpy(a, tmp, n * sizeof *a);
}

}  // namespace

// The entries stay allocated and now belong to the caller, who can release them with freeMessages.
ErrorMessage *takeMessages(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  ErrorMessage *list = e->head;
  e->head = e->tail = nullptr;
  return list;
}

void freeMessages(RequestContext *ctx, ErrorMessage *list) {
  for (ErrorMessage *m = list, *next; m; m = next) {
    next = m->next;
    freeMemory(ctx, m->info);
    freeMemory(ctx, m);
  }
}

// Relinks the kept entries and frees the others, so the passed list must not be used afterwards.
// Files a, b, a, none leave a, b.
ErrorMessage *onePerFile(RequestContext *ctx, ErrorMessage *list) {
  ErrorMessage *head = nullptr, *tail = nullptr;
  for (ErrorMessage *m = list, *next; m; m = next) {
    next = m->next;
    bool keep = m->file != nullptr;
    for (ErrorMessage *k = head; keep && k; k = k->next)
      if (sameFile(k->file, m->file)) keep = false;
    if (!keep) {
      freeMemory(ctx, m->info);
      freeMemory(ctx, m);
      continue;
    }
    // The old link may lead to an entry about to be freed.
    m->next = nullptr;
    if (tail)
      tail->next = m;
    else
      head = m;
    tail = m;
  }
  return head;
}

void sortMessages(RequestContext *ctx) {
  ErrorState *e = ctx->errors;
  size_t n = 0;
  for (ErrorMessage *m = e->head; m; m = m->next) n++;
  // Also keeps the n - 1 index below from wrapping on an empty list.
  if (n < 2) return;
  ErrorMessage **all = allocArray<ErrorMessage *>(ctx, n);
  ErrorMessage **group = allocArray<ErrorMessage *>(ctx, n);
  ErrorMessage **tmp = allocArray<ErrorMessage *>(ctx, n);
  bool *done = static_cast<bool *>(allocZeroed(ctx, n));
  size_t i = 0;
  for (ErrorMessage *m = e->head; m; m = m->next) all[i++] = m;
  // One file at a time: gather its entries, sort them, put them back into
  // the places they came from.
  for (size_t first = 0; first < n; first++) {
    if (done[first]) continue;
    const char *file = all[first]->file;
    size_t count = 0;
    for (size_t j = first; j < n; j++)
      if (!done[j] && sameFile(all[j]->file, file)) group[count++] = all[j];
    sortByPosition(group, tmp, count);
    size_t g = 0;
    // Visits the same places as the gathering loop, in the same order. With lines a9, b4, a2, b1,
    // file a refills places 0 and 2 and file b places 1 and 3, giving a2, b1, a9, b4.
    for (size_t j = first; j < n; j++)
      if (!done[j] && sameFile(all[j]->file, file)) {
        all[j] = group[g++];
        // Set only here, since marking a place while gathering would hide it from this loop.
        done[j] = true;
      }
    assert(g == count);
  }
  // The next pointers still follow the old order until they are rebuilt from the array.
  for (i = 0; i + 1 < n; i++) all[i]->next = all[i + 1];
  all[n - 1]->next = nullptr;
  e->head = all[0];
  e->tail = all[n - 1];
  freeMemory(ctx, all);
  freeMemory(ctx, group);
  freeMemory(ctx, tmp);
  freeMemory(ctx, done);
}

bool listNamesFile(RequestContext *ctx, const char *file) {
  for (ErrorMessage *m = ctx->errors->head; m; m = m->next)
    if (m->file && sameFile(m->file, file)) return true;
  return false;
}
