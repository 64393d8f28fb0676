#pragma once
// Errors of the whole system derive from korvo::Error. The user's message (Portuguese,
// exact where the system defines it) stays apart from the technical detail, which is
// for the error dialog's details and for developers.
#include <QString>
#include <stdexcept>

namespace korvo {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, const QString& detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail) {}
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    // Adds context as the error climbs ("while writing I155 for account 1.1.01").
    void addContext(const QString& context) { m_detail = context + (m_detail.isEmpty() ? QString() : "\n" + m_detail); }

private:
    QString m_message;
    QString m_detail;
};

// An input check already told the user; nothing more is shown.
class SilentAbort : public Error {
public:
    SilentAbort() : Error(QStringLiteral("Operation aborted")) {}
};

} // namespace korvo

namespace db {

// The database refused something: message() is the engine's own text. detail() says what
// was being done; for a failed statement it is the statement itself, which only the
// technical details show (the error dialog's details, the command line's --verbose).
class DatabaseError : public korvo::Error {
public:
    using korvo::Error::Error;
    static DatabaseError ofStatement(const QString& engineText, const QString& statement)
    {
        DatabaseError e(engineText, statement);
        e.m_statement = true;
        return e;
    }
    bool detailIsStatement() const { return m_statement; }
    // The same error told with another message (a caller's wording around the engine's).
    DatabaseError rephrased(const QString& message) const
    {
        DatabaseError e(message, detail());
        e.m_statement = m_statement;
        return e;
    }

private:
    bool m_statement = false;
};

} // namespace db
