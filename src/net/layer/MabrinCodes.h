// The small codes of the network layer: results of its operations, the connection status of a
// socket, and the transports and modes of a connection.
#pragma once

#include <cstdint>

// Results of socket, endpoint and connection operations.
enum : int {
    NetOk = 0,         // success
    NetNothingNow = 1, // would block, no data, not ready
    NetError = 2,      // error, or not supported
    NetNoEndpoint = 3, // the connection has no endpoint
    NetRefused = 4,    // refused, unreachable or timed out
    NetOverBudget = 5, // a message that would pass what may wait to be sent: not queued
};

// Connection status of a socket; also what a connect answers.
enum : uint32_t {
    StatusConnected = 0,
    StatusPending = 1,
    StatusError = 2,
    StatusNotConnected = 3, // before connecting, and after the close
    StatusRefused = 4,      // refused, unreachable or timed out
};

enum : uint32_t { TransportTcp = 0, TransportUdp = 1 };
enum : uint32_t { ModeRaw = 0, ModeFramed = 1 };
