// The request blocks a fuzzing run has not seen freed yet, and their release.
#pragma once

// Starts watching: every request block handed out from now on is recorded
// until it is freed, by whatever call frees it.
void watchRequestBlocks();

// Frees every recorded block that is still live and forgets them all. Called
// once a request's context is destroyed, when nothing refers to them.
void releaseRequestBlocks();
