// korvo-host: the stand-in for the ERP host. Creates and seeds host databases (init) and
// runs the host window that loads the plug-in library (run).
#include "command.h"

#include <QApplication>
#include <QCoreApplication>
#include <memory>

int main(int argc, char** argv)
{
    // "run" needs a window system; every other command, and any request for help, is a
    // console program.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && QByteArray(argv[1]) == "run" && !apps::Command::asksForHelp(argc, argv))
        app = std::make_unique<QApplication>(argc, argv);
    else app = std::make_unique<QCoreApplication>(argc, argv);
    return apps::Command::dispatch(argc, argv);
}
