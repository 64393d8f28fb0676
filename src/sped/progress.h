#pragma once
// What a long generation tells whoever runs it: the command line prints it on stderr,
// a screen shows it in its notice window and lets the user interface repaint.
// Every member has an empty default so a caller implements only what it shows.
#include <QString>

namespace sped {

class Progress {
public:
    virtual ~Progress() = default;
    // A new stage of the run ("Bloco I", "I200/I250").
    virtual void stage(const QString& /*text*/) {}
    // Lines written so far; called every few thousand lines.
    virtual void lines(qint64 /*written*/) {}
    // Something the user should know that does not stop the run.
    virtual void notice(const QString& /*text*/) {}
};

} // namespace sped
