// The request blocks a fuzzing run has not seen freed yet, and their release.
#pragma once

// Starts watching: every request block handed out from now on is recorded
// until it is freed, by whatever call frees it.
void watchRequestBlocks();

// Frees every recorded block that is still live and forgets them all. Called
// once a request's context is destroyed, when nothing refers to them. Aborts
// (a finding) once the requests of the run have together left the heap more
// than 32 MB larger than they found it.
void releaseWatchedBlocks();
