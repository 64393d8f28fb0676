#pragma once
// Every action that writes to the database is tested with sweepFaults: the action runs
// once to count its statements and row reads, then once more for each of them with that
// one failing as a failing engine would (db/faults.h), and after every failed try the
// database and the screen's dataset must be exactly as before the action or exactly as
// after a good run: all or nothing, whatever step fails. Apply it to each new screen
// action that saves or deletes, and to each run that writes files or stores them.
//
//   testdb::FaultSweep s;
//   s.arrange = [&] { /* the rows and the screen as the action finds them */ };
//   s.act = [&] { /* the user action: clicks, a command */ };
//   s.state = [&] { return /* the rows it writes and the list it shows, as text */; };
//   testdb::sweepFaults(connection().database(), s);
//
// The counted run must take the steps every try takes: a screen that is made, or a list
// that is read, only the first time the action runs would be counted but never reached
// by a try; run such an action once before sweeping it.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace testdb {

struct FaultSweep {
    // Brings the database and the screen to where the action starts; runs before every
    // try (its statements are not counted), so it must also undo a good run.
    std::function<void()> arrange;
    // The user action. An error it lets escape counts as the action's failure.
    std::function<void()> act;
    // What must be all or nothing, as text: the rows the action writes, the screen's
    // dataset, the files it leaves.
    std::function<QString()> state;
    // Whether the last try told the user it failed (the error dialog of a screen); an
    // error the action lets escape always tells. A try that failed and changed nothing
    // must tell, or the user takes a lost action for a done one.
    std::function<bool()> toldTheUser;
    // At most this many failing tries per kind (statements, row reads), spread evenly
    // from the first to the last; 0 tries every one.
    int limit = 0;
    // The same for the row reads alone, when it is not -1: a screen reads many rows of
    // lists it only shows, while its statements are where a save can go half-way.
    int rowLimit = -1;
};

struct SweepCount {
    int statements = 0;
    int rows = 0;
};

// KORVO_SWEEP_TRACE set in the environment prints each try and the statement it made
// fail, to find the try that hangs or crashes.
//
// Sweeps the action on the Qt connection `database`. A try that ends in another state
// than before or after, or inside a transaction, fails the test naming the statement
// that was made to fail; the sweep then stops. Returns what the good run counted.
SweepCount sweepFaults(const QSqlDatabase& database, const FaultSweep& sweep);

} // namespace testdb
