// Addresses: numeric forms parsed without a lookup, names through getaddrinfo (thread-safe),
// ports range-checked rather than wrapped.
#include "net/layer/MabrinAddress.h"

#include "net/layer/NetSystemCalls.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The port part: optional blanks and sign, then decimal digits up to the first other character.
// False when the value lies outside 0-65535.
bool parsePort(std::string_view text, uint16_t& port)
{
    // Blanks are the space and '\t' through '\r', the set isspace takes in the C locale.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint32_t(text[i] - '0');
        // The check runs after every digit, so the value never exceeds 65535 * 10 + 9 and cannot
        // wrap: "70000" fails on its fifth digit. Reading stops at the first non-digit, so "80x"
        // gives 80 and "" gives 0.
        if (value > 65535)
            return false;
    }
    // The only signed value accepted with a minus sign is "-0".
    if (negative && value != 0)
        return false;
    port = uint16_t(value);
    return true;
}

}

PMabrinAddress::PMabrinAddress()
{
    std::memset(&m_address, 0, sizeof m_address);
    // The family is set once here; set and setHost change only port and address.
    m_address.sin_family = AF_INET;
}

PMabrinAddress::PMabrinAddress(const char* text)
    : PMabrinAddress()
{
    setText(text);
}

bool PMabrinAddress::setText(const char* text)
{
    if (!text)
        return false;
    const std::string_view all(text);
    const size_t colon = all.find(':');
    uint16_t port = 0;
    // A text without ':' also resets the address to any, through setPort.
    if (colon == std::string_view::npos) {
        if (!parsePort(all, port))
            return false;
        setPort(port);
        return true;
    }
    // The host is everything before the first colon: "a:b:80" asks for host "a" with port 0, since
    // "b:80" starts with no digits. The port is checked before any lookup.
    if (!parsePort(all.substr(colon + 1), port))
        return false;
    return setHost(port, std::string(all.substr(0, colon)).c_str());
}

bool PMabrinAddress::toText(char* buffer, size_t size) const
{
    char dotted[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &m_address.sin_addr, dotted, sizeof dotted))
        return false;
    if (!buffer || size < std::strlen(dotted) + 7)
        return false;
    std::snprintf(buffer, size, "%s:%d", dotted, int(port()));
    return true;
}

bool PMabrinAddress::setHost(uint16_t port, const char* host)
{
    if (!host)
        return false;
    in_addr numeric;
    if (inet_aton(host, &numeric)) {
        m_address.sin_addr = numeric;
        m_address.sin_port = htons(port);
        return true;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A failed or empty lookup returns false with the address unchanged.
    if (netSystemCalls().getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool stored = false;
    // Only the first IPv4 entry is stored; a list with none leaves the address and port unchanged
    // and returns false.
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            // Exactly the four address bytes, whatever length the lookup reports.
            std::memcpy(&m_address.sin_addr, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
            m_address.sin_port = htons(port);
            stored = true;
            break;
        }
    }
    netSystemCalls().freeaddrinfo(found);
    return stored;
}

void PMabrinAddress::set(uint16_t port, uint32_t ip)
{
    m_address.sin_port = htons(port);
    m_address.sin_addr.s_addr = htonl(ip);
}

void PMabrinAddress::setPort(uint16_t port)
{
    set(port, INADDR_ANY);
}

uint16_t PMabrinAddress::port() const
{
    return ntohs(m_address.sin_port);
}

uint32_t PMabrinAddress::ip() const
{
    return ntohl(m_address.sin_addr.s_addr);
}
