// apuracao: generates the SPED files of an accounting closing without a window.
#include "command.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return apps::Command::dispatch(argc, argv);
}
