#pragma once

#include <QString>

#include <optional>

namespace hy {

// The address of a PostgreSQL database as the location setting stores it:
//   postgresql://user@host:port/database
// host is a host name, an IP address ("[::1]" for IPv6) or the folder of a Unix socket, which is written
// percent-encoded ("postgresql://shop@%2Frun%2Fpostgresql:5432/huiyuan"), as libpq writes it. User and database
// are percent-encoded the same way. The address never holds a password (libpq reads the user's password file)
// nor query parameters.
struct PgAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;

    static constexpr int kDefaultPort = 5432;

    // True for a text that starts like a server address (the location setting names a file otherwise).
    static bool looksLikeUrl(const QString &text);
    // The address, or nothing when the text is not a complete address of the form above.
    static std::optional<PgAddress> parse(const QString &url);
    QString toUrl() const;

    // An empty text when the parts make an address; otherwise what is wrong, for the operator.
    QString problem() const;
    bool isValid() const { return problem().isEmpty(); }
    bool isSocketFolder() const { return host.startsWith(u'/'); }
};

} // namespace hy
