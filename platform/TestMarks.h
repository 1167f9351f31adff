#pragma once

// A test hook, no part of the program's work. A test that stops the program
// (a kill, Ctrl-C) while it writes a file learns from it how far it has got,
// and acts at that very moment instead of after a time it guesses.
//
// When the environment variable ADMISSION_TICKET_TEST_MARKS holds the number
// of a socket open in the process, reach() writes the mark's one byte to it
// and waits for a byte back before it goes on. Without the variable, or when
// it names no socket, reach() does nothing. A mark says only where the
// program is, never anything it reads or writes.
namespace testmarks {

enum class Mark : char {
    Writing = 'w',     // a hidden file, to be published whole, has been made
    Progress = 'g',    // a part is written: a batch of records, a page
    Publishing = 'p',  // the hidden file is written whole, not yet published
    Published = 'd',   // the file stands under its own name
    Delivered = 'v',   // a scan kept offline is on the server, not yet marked so in the door's file
    Admitting = 'a',   // a door's pass is judged, not yet sent to be kept (on the server, or offline)
};

void reach(Mark mark);

}  // namespace testmarks
