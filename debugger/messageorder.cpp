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

// Orders file names byte for byte, a missing name first.
int compareFiles(const char *a, const char *b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return strcmp(a, b);
}

// An entry of the list and the place it had in it.
struct Placed {
  ErrorMessage *message;
  size_t place;
};

// Whether x goes before y: by file name, then by position.
bool byFileThenPosition(const Placed &x, const Placed &y) {
  if (int c = compareFiles(x.message->file, y.message->file)) return c < 0;
  Position px{x.message->position, x.message->file}, py{y.message->position, y.message->file};
  return comparePositions(px, py) < 0;
}

// Stable merge sort of n entries; tmp has room for n.
template <typename Before>
void mergeSort(Placed *a, Placed *tmp, size_t n, Before before) {
  if (n < 2) return;
  size_t half = n / 2;
  mergeSort(a, tmp, half, before);
  mergeSort(a + half, tmp, n - half, before);
  size_t i = 0, j = half, k = 0;
  while (i < half && j < n) tmp[k++] = before(a[j], a[i]) ? a[j++] : a[i++];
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
  if (n < 2) return;
  Placed *sorted = allocArray<Placed>(ctx, n);
  Placed *places = allocArray<Placed>(ctx, n);
  Placed *tmp = allocArray<Placed>(ctx, n);
  size_t i = 0;
  for (ErrorMessage *m = e->head; m; m = m->next, i++) sorted[i] = places[i] = {m, i};
  // Sorted by file and position, each file's entries form one run; sorted
  // by file alone (the sort is stable), the same run holds the places they
  // came from in list order. The k-th entry of a run goes to its k-th place.
  mergeSort(sorted, tmp, n, byFileThenPosition);
  mergeSort(places, tmp, n, [](const Placed &x, const Placed &y) {
    return compareFiles(x.message->file, y.message->file) < 0;
  });
  freeMemory(ctx, tmp);
  ErrorMessage **order = allocArray<ErrorMessage *>(ctx, n);
  for (i = 0; i < n; i++) {
    assert(sameFile(sorted[i].message->file, places[i].message->file));
    order[places[i].place] = sorted[i].message;
  }
  for (i = 0; i + 1 < n; i++) order[i]->next = order[i + 1];
  order[n - 1]->next = nullptr;
  e->head = order[0];
  e->tail = order[n - 1];
  freeMemory(ctx, sorted);
  freeMemory(ctx, places);
  freeMemory(ctx, order);
}

bool listNamesFile(RequestContext *ctx, const char *file) {
  for (ErrorMessage *m = ctx->errors->head; m; m = m->next)
    if (m->file && sameFile(m->file, file)) return true;
  return false;
}
