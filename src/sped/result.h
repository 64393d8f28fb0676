#pragma once
// What one run of an engine (ECD or ECF) wrote: the final file and its counts.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace sped {

struct Result {
    QString path;                                       // the final file
    QString layout;                                     // the layout written ("9.00", "0009")
    qint64 lines = 0;                                   // every line of the file (the 9999 count)
    qint64 bytes = 0;                                   // the size of the file
    std::vector<std::pair<char, int>> blockLines;       // per block, in file order
    std::vector<std::pair<QByteArray, int>> registers;  // per register type, in the order of 9900
};

} // namespace sped
