#pragma once

#include <QString>

#include <stdexcept>

namespace hy {

// A business rule said no: the window shows message() and nothing was changed.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace hy
