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

// A statement failed: message() is the engine's own text, detail() the statement.
class DatabaseError : public korvo::Error {
public:
    using korvo::Error::Error;
};

} // namespace db
