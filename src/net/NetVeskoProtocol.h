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
// Everything runs on the main thread.
#pragma once

#include <cstdint>

#include "net/layer/FrameReassembler.h"
#include "net/layer/MabrinMessage.h"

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

    // Decodes the records of a received message onto the record's queue and frees the message;
    // false when a record stopped the decoding (what was decoded before it stays queued).
    bool receive(MessagePtr message, ConnectionInfo& record);

    // The oldest queued value when it has the operation's type (removed and unlocked), else 0.
    uint32_t popString(ConnectionInfo& record);
    uint32_t popIntArray(ConnectionInfo& record);
    uint32_t popFloatArray(ConnectionInfo& record);
    uint32_t popObject(ConnectionInfo& record);
    uint32_t popObjectArray(ConnectionInfo& record);
};

// The process's one protocol object.
ZFKNetVeskoProtocol& netVeskoProtocol();
