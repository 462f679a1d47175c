// Signals the run must outlive.
#pragma once

// From here on a write to a pipe or socket whose reader has gone fails with
// an error instead of ending the process, so that a page runs to its end
// (and its database work is done) when the web client disconnects. Programs
// the run starts still get the default behaviour.
void surviveBrokenPipes();
