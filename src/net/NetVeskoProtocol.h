// ZFKNetVeskoProtocol: script values over a connection whose protocol mask has the Vesko bit.
// A sender turns one value into one record and sends it as one message; the receiver decodes
// every record of a message into new script values and queues them on the connection's record
// (ConnectionInfo.h), from which the pop operations take them in arrival order.
//
// Record: a kind byte and a body.
//   0   version      i32 major, i32 minor, big-endian; this system speaks 0.1 and sends none
//   17  string       array record of CHAR; the last element is the string's terminating zero
//   18  int array    array record of INT32
//   19  float array  array record of FLOAT
//   32  object       the class name, its bytes and a zero; then members 1..n of the class in
//                    declaration order: INT1 to FLOAT the 4-byte payload as stored
//                    (little-endian); OBJECT 4 zero bytes (references do not travel); a 1-D CHAR,
//                    INT32 or FLOAT array an array record
//   1, 2, 16, 33 and every other kind: not handled; decoding of the message stops there
//
// Array record:
//   +0  lo  i32 big-endian
//   +4  hi  i32 big-endian
//   +8  (hi - lo + 1) elements as stored: CHAR 1 byte, INT32 and FLOAT 4 bytes little-endian
//
// The string "ab" travels as 11 | 00 00 00 01 | 00 00 00 03 | 61 62 00.
//
// A received record is checked whole before anything is made of it: every count and size against
// the bytes that exist and a limit, a string's terminating zero, the class name (bounded,
// identifier characters, a class already loaded: a peer never makes the engine load class files)
// and the members against that class. Object references received are always null. A null array
// (of a member, or given to a send) travels as an empty array record and arrives as an empty
// array (an empty string for CHAR). On a raw TCP stream a record cut between receive chunks is
// kept until the rest arrives; a record that cannot be decoded there ends the stream's decoding.
// Decoding goes only as far as the record's receive queue has room (ConnectionInfo.h); the rest
// waits, in order, until the scripts take values.
// Everything runs on the main thread.
#pragma once

#include <cstdint>

#include "net/layer/FrameReassembler.h"
#include "net/layer/MabrinMessage.h"
#include "net/layer/MabrinSocket.h"

class ConnectionInfo;

// Record kinds.
enum : uint8_t {
    RecordVersion = 0,
    RecordString = 17,
    RecordIntArray = 18,
    RecordFloatArray = 19,
    RecordObject = 32,
};

// The most element bytes one array may carry, sent or received (a record holding it still fits a
// framed message); also the most a raw stream may hold of one unfinished record.
constexpr uint32_t kMaxProtocolRecord = kDefaultMaxFramePayload - 4096;
constexpr uint32_t kMaxProtocolClassName = 255;

class ZFKNetVeskoProtocol {
public:
    // Send one value as one record on the record's connection; false, with a warning, when the
    // record has no connection or the value cannot be encoded.
    bool sendString(ConnectionInfo& record, uint32_t array);
    bool sendIntArray(ConnectionInfo& record, uint32_t array);
    bool sendFloatArray(ConnectionInfo& record, uint32_t array);
    bool sendObject(ConnectionInfo& record, uint32_t object);

    // Decodes the records of a received message onto the record's queue, after what still waits
    // from earlier messages, and frees it once decoded. A record that cannot be decoded ends its
    // message (on a raw stream, the stream); what was decoded before it stays queued. When the
    // queue has no room for a value (too many values, or the record's receive budget is full),
    // the rest waits on the record, counted in its budget, for decodeWaiting; false then. The
    // message arrives counted in the record's budget when counting says so (taken from the
    // record's connection with Counting::KeptCounted), else it is counted now.
    bool receive(MessagePtr message, ConnectionInfo& record,
        PMabrinSocket::Counting counting = PMabrinSocket::Counting::Released);
    // Goes on decoding what waits on the record; true when nothing waits any more.
    bool decodeWaiting(ConnectionInfo& record);

    // The oldest queued value when it has the operation's type (removed and unlocked), else 0.
    uint32_t popString(ConnectionInfo& record);
    uint32_t popIntArray(ConnectionInfo& record);
    uint32_t popFloatArray(ConnectionInfo& record);
    uint32_t popObject(ConnectionInfo& record);
    uint32_t popObjectArray(ConnectionInfo& record);
};

// The process's one protocol object.
ZFKNetVeskoProtocol& netVeskoProtocol();
