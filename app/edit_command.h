// talven --tape=FILE --edit: an earlier entry corrected in the user's own
// editor, as crontab -e and visudo do, every total after it worked out
// again, and the calculator started on the corrected last session.
#pragma once

#include <string>

#include "tape/tape_file.h"
#include "tape/tape_replay.h"

namespace talven {

// Takes the tape's lock (through `tape`, which keeps it for the run), opens
// a private copy of FILE in $VISUAL, $EDITOR, sensible-editor or vi, and
// checks the copy once the editor is done. A line that is not a tape line,
// or a last session that cannot be taken up, is told and the user asked on
// the terminal whether to edit again or leave FILE as it was. Otherwise the
// corrected copy replaces FILE (the changed totals told on standard error)
// and `session` receives the session to go on from. An
// editor that fails leaves FILE untouched and ends the program; a copy left
// unchanged, and sound, leaves FILE untouched and goes on from it as it is. Returns 0,
// or the exit status after the message. Runs before the terminal is taken.
int EditTape(const std::string& path, TapeFile& tape, ResumeSession& session);

}  // namespace talven
