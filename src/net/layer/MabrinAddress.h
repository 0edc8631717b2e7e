// PMabrinAddress: one IPv4 endpoint address, and the host:port text that scripts use for it.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

class PMabrinAddress {
public:
    // Family AF_INET, port 0, address 0 (any).
    PMabrinAddress();
    // An empty address, then setText.
    explicit PMabrinAddress(const char* text);

    // "host:port" resolves the host (setHost); a text without ':' is a port on any address. The
    // port is decimal with optional leading blanks and sign, read up to the first non-digit (no
    // digits: 0); a port outside 0-65535 is refused. False when the text is null, the port is
    // refused or the host cannot be resolved; the address is unchanged then.
    bool setText(const char* text);
    // "%s:%d" with the dotted address and the port; false, writing nothing, when size is less than
    // the dotted text's length + 7.
    bool toText(char* buffer, size_t size) const;
    // A dotted address, else the first IPv4 address a name lookup gives; false for a null host or
    // a name that does not resolve.
    bool setHost(uint16_t port, const char* host);
    // Port and address in host order.
    void set(uint16_t port, uint32_t ip);
    // The port on any address.
    void setPort(uint16_t port);

    uint16_t port() const;
    uint32_t ip() const; // host order; 0 means unset or any

    const sockaddr_in& raw() const { return m_address; }
    sockaddr_in& raw() { return m_address; }

private:
    sockaddr_in m_address;
};
