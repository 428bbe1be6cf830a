// A boss plug-in that hands over a positive shotCount with a null `shots`
// would have every walk over its shots read through a null pointer. The
// walks treat such a character as having no shots for that frame, and the
// first time it happens the host is told once, so the author learns why
// their bullets are not there.
#pragma once

// Told the shotCount the first time a null shot array is met. The bench
// installs one that names the plug-in's file; without one, a line without
// the name goes to stderr.
using NullShotsReporter = void (*)(int shotCount);
void SetNullShotsReporter(NullShotsReporter reporter);

// Called by the walks when they meet a null array with a positive count.
void NoteNullShots(int shotCount);

// Whether one has been met since the start (or the last reset).
bool NullShotsSeen();
void ResetNullShotsNote();
