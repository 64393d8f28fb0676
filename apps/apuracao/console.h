#pragma once
// The progress of a generation on the standard error, with the seconds since the start.
#include "command.h"

#include "sped/progress.h"

#include <QElapsedTimer>

namespace apps {

class Console : public sped::Progress {
public:
    Console() { m_clock.start(); }
    void stage(const QString& text) override
    {
        setStage(text);
        err(QStringLiteral("[%1 s] %2").arg(seconds(), text));
    }
    void lines(qint64 written) override { err(QStringLiteral("[%1 s] %2 linhas").arg(seconds()).arg(written)); }
    void notice(const QString& text) override { err(text); }

private:
    QString seconds() const { return QString::number(double(m_clock.elapsed()) / 1000.0, 'f', 1); }
    QElapsedTimer m_clock;
};

} // namespace apps
