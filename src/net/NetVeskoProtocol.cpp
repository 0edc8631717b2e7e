// The object protocol: encoding from script values, decoding checked before anything is made.
#include "net/NetVeskoProtocol.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "net/ConnectionInfo.h"
#include "net/NetworkConnections.h"
#include "net/NetworkNativeArgs.h"
#include "net/layer/MabrinConnection.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoValue.h"
#include "vm/VmInterface.h"

static_assert(std::endian::native == std::endian::little, "elements travel as stored, little-endian");

namespace {

constexpr int32_t kMajorVersion = 0;
constexpr int32_t kMinorVersion = 1;
// The room a raw stream's undecoded bytes keep once they are all decoded.
constexpr size_t kKeptStreamRoom = 64 * 1024;

// ---- Encoding ----

// Makes room for need more bytes, growing by the hint and doubling it (the hint never shrinks).
bool makeRoom(PMabrinMessage& message, uint32_t need, uint32_t& hint)
{
    uint32_t room = 0;
    message.freeSpace(room);
    while (room < need) {
        if (uint64_t(message.capacity()) + hint > UINT32_MAX || !message.grow(hint))
            return false;
        room += hint;
        hint = hint < (1u << 30) ? hint * 2 : hint;
    }
    return true;
}

void appendBigEndian(PMabrinMessage& message, int32_t value)
{
    const uint32_t bits = uint32_t(value);
    const uint8_t bytes[4] = { uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits) };
    message.append(bytes, 4);
}

uint32_t elementBytes(uint32_t base)
{
    return base == VESKO_CHAR ? 1 : 4;
}

// An array's bounds and elements as they are sent; a null array is empty.
struct OutgoingArray {
    int32_t lo = 0;
    int32_t hi = -1;
    const uint8_t* elements = nullptr;
    uint64_t bytes = 0;
};

// Checks an array value against its declared type (the type of the operation or of the member)
// and finds its elements: a 1-D array of CHAR, INT32 or FLOAT; false after the protocol's warning.
bool outgoingArray(uint32_t handle, uint32_t type, OutgoingArray& out)
{
    if (type & VESKO_2D_BIT) {
        scriptWarning("ZFKNetVeskoProtocol: Sending array of arrays unhandled in Array %d.", int32_t(handle));
        return false;
    }
    const uint32_t base = veskoBaseType(type);
    if (base >= VESKO_INT1 && base <= VESKO_INT16 && base != VESKO_CHAR) {
        scriptWarning("ZFKNetVeskoProtocol: Array of unhandled type in Array %d.", int32_t(handle));
        return false;
    }
    if (base == VESKO_OBJECT) {
        scriptWarning("ZFKNetVeskoProtocol: Array of objects unhandled in Array %d.", int32_t(handle));
        return false;
    }
    if (base != VESKO_CHAR && base != VESKO_INT32 && base != VESKO_FLOAT) {
        scriptWarning("ZFKNetVeskoProtocol: Unknown type of data in Array %d.", int32_t(handle));
        return false;
    }
    out = OutgoingArray {};
    if (handle == 0)
        return true;
    const VeskoArrayInfo info = vmGetArrayInfo(handle);
    if (!info.handle)
        return false; // reported by the machine
    if (info.dimensions != 1) {
        // A record carries one row of bounds: a 2-D array's column bounds would misstate it.
        scriptWarning("ZFKNetVeskoProtocol: Sending array of arrays unhandled in Array %d.", int32_t(handle));
        return false;
    }
    if (info.type != base || uint32_t(info.elementSize) != elementBytes(base)) {
        // The storage is not what the record says: sending it would misread it.
        scriptWarning("ZFKNetVeskoProtocol: Array of unhandled type in Array %d.", int32_t(handle));
        return false;
    }
    out.lo = info.lo;
    out.hi = info.hi;
    out.elements = info.data;
    const int64_t count = int64_t(info.hi) - info.lo + 1;
    out.bytes = count > 0 ? uint64_t(count) * elementBytes(base) : 0;
    if (count <= 0) {
        out.lo = 0;
        out.hi = -1;
    }
    if (out.bytes > kMaxProtocolRecord) {
        scriptWarning("ZFKNetVeskoProtocol: Array %d is larger than a record may carry (%u bytes), not sent.",
            int32_t(handle), kMaxProtocolRecord);
        return false;
    }
    return true;
}

// Appends an array record.
bool writeArray(PMabrinMessage& message, uint32_t& hint, const OutgoingArray& array)
{
    if (!makeRoom(message, 8 + uint32_t(array.bytes), hint))
        return false;
    appendBigEndian(message, array.lo);
    appendBigEndian(message, array.hi);
    return message.append(array.elements, uint32_t(array.bytes));
}

bool sendArrayValue(ConnectionInfo& record, uint32_t handle, uint8_t kind, uint32_t type, const char* noConnection)
{
    if (!record.connection) {
        scriptWarning(noConnection, int32_t(record.handle()));
        return false;
    }
    OutgoingArray array;
    if (!outgoingArray(handle, type, array))
        return false;
    uint32_t hint = kind == RecordString ? 256 : 512;
    MessagePtr message = record.connection->newMessage(1 + 8 + uint32_t(array.bytes));
    if (!message || !message->append(&kind, 1) || !writeArray(*message, hint, array))
        return false;
    message->setPosition(0);
    return sendOnRecord(record, std::move(message));
}

// ---- Decoding ----

enum class Parse {
    Done,
    NeedMore, // the record goes on past the bytes at hand
    Refused,  // the record is damaged or hostile; a warning has been given
    NoRoom,   // the record is whole but its value waits for room in the receive queue
};

struct Cursor {
    const uint8_t* at;
    const uint8_t* end;

    size_t left() const { return size_t(end - at); }
    int32_t bigEndian()
    {
        const uint32_t value = uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
        at += 4;
        return int32_t(value);
    }
};

// An array record found in the bytes, not yet made.
struct IncomingArray {
    uint32_t type = 0;
    int32_t lo = 0;
    int32_t hi = -1;
    const uint8_t* elements = nullptr;
    uint32_t bytes = 0;
};

Parse parseArray(Cursor& cursor, uint32_t type, IncomingArray& out)
{
    if (type & VESKO_2D_BIT) {
        scriptWarning("ZFKNetVeskoProtocol: Receiving array of arrays unhandled.");
        return Parse::Refused;
    }
    const uint32_t base = veskoBaseType(type);
    if (base >= VESKO_INT1 && base <= VESKO_INT16 && base != VESKO_CHAR) {
        scriptWarning("ZFKNetVeskoProtocol: Array of unhandled type not processed.");
        return Parse::Refused;
    }
    if (base == VESKO_OBJECT) {
        scriptWarning("ZFKNetVeskoProtocol: Array of objects unhandled not processed.");
        return Parse::Refused;
    }
    if (base != VESKO_CHAR && base != VESKO_INT32 && base != VESKO_FLOAT) {
        scriptWarning("ZFKNetVeskoProtocol: Unknown type of array type not processed.");
        return Parse::Refused;
    }
    if (cursor.left() < 8)
        return Parse::NeedMore;
    Cursor bounds = cursor;
    const int32_t lo = bounds.bigEndian();
    const int32_t hi = bounds.bigEndian();
    const int64_t count = int64_t(hi) - lo + 1;
    const uint64_t bytes = count > 0 ? uint64_t(count) * elementBytes(base) : 0;
    if (count < 0 || bytes > kMaxProtocolRecord) {
        scriptWarning("ZFKNetVeskoProtocol: Received an array with bounds %d to %d, which cannot be taken.", lo, hi);
        return Parse::Refused;
    }
    if (bounds.left() < bytes)
        return Parse::NeedMore;
    if (base == VESKO_CHAR && bytes > 0 && bounds.at[bytes - 1] != 0) {
        scriptWarning("ZFKNetVeskoProtocol: Received a string without its terminating zero.");
        return Parse::Refused;
    }
    out = IncomingArray { VESKO_ARRAY_BIT | base, lo, hi, bounds.at, uint32_t(bytes) };
    cursor.at = bounds.at + bytes;
    return Parse::Done;
}

// A new array holding the record's elements; an empty CHAR record gives the empty string. 0 when
// the machine could not make it.
uint32_t makeArray(const IncomingArray& array)
{
    if (array.type == VESKO_STRING && array.bytes == 0)
        return vmNewStringFrom("").handle;
    const VeskoArrayInfo made = vmNewArray(veskoBaseType(array.type), array.lo, array.hi);
    if (!made.handle)
        return 0;
    if (array.bytes)
        std::memcpy(made.data, array.elements, array.bytes);
    return made.handle;
}

bool identifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One member as it will be stored: a payload, or an array to make.
struct IncomingMember {
    bool isArray = false;
    uint32_t payload = 0;
    IncomingArray array;
};

struct IncomingObject {
    uint32_t classHandle = 0;
    std::string className;
    std::vector<IncomingMember> members; // 1..n at 0..n-1
};

// whole: the bytes at hand are all the record can have (a message, not a stream).
Parse parseObject(Cursor& cursor, IncomingObject& out, bool whole)
{
    const size_t scan = std::min<size_t>(cursor.left(), kMaxProtocolClassName + 1);
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(cursor.at, 0, scan));
    if (!zero) {
        if (scan <= kMaxProtocolClassName)
            return Parse::NeedMore;
        scriptWarning("ZFKNetVeskoProtocol: Received an object whose class name is too long, message thrown out.");
        return Parse::Refused;
    }
    const std::string name(reinterpret_cast<const char*>(cursor.at), size_t(zero - cursor.at));
    bool plain = !name.empty();
    for (char c : name)
        plain = plain && identifierCharacter(c);
    const uint32_t classHandle = plain ? uint32_t(findLoadedClass(name.c_str())) : 0;
    CVeskoClass* cls = classHandle ? classOfHandle(int(classHandle)) : nullptr;
    if (!cls) {
        networkReport(NativeReport::WARNING, "Received an object of unknown class <%s>, message thrown out.",
            plain ? name.c_str() : "(not a class name)");
        return Parse::Refused;
    }
    Cursor members = cursor;
    members.at = zero + 1;
    out.classHandle = classHandle;
    out.className = name;
    out.members.assign(size_t(cls->MemberCount), IncomingMember {});
    auto shortOrRefused = [&](Parse parsed) {
        if (parsed == Parse::NeedMore && !whole)
            return parsed;
        networkReport(NativeReport::WARNING,
            "Received an object without enough member data of class <%s>, message "
            "thrown out.",
            name.c_str());
        return Parse::Refused;
    };
    for (int32_t m = 1; m <= cls->MemberCount; ++m) {
        const uint32_t type = cls->MemberVars[size_t(m)].type;
        IncomingMember& member = out.members[size_t(m - 1)];
        if (type & VESKO_ARRAY_BIT) {
            member.isArray = true;
            const Parse parsed = parseArray(members, type, member.array);
            if (parsed != Parse::Done)
                return shortOrRefused(parsed);
        } else if (veskoBaseType(type) >= VESKO_INT1 && veskoBaseType(type) <= VESKO_OBJECT) {
            if (members.left() < 4)
                return shortOrRefused(Parse::NeedMore);
            std::memcpy(&member.payload, members.at, 4);
            if (veskoBaseType(type) == VESKO_OBJECT)
                member.payload = 0; // a peer cannot name objects of this machine
            members.at += 4;
        } else {
            scriptWarning("ZFKNetVeskoProtocol: Unknown type of member variable in Object %d, member not received.", 0);
            return shortOrRefused(Parse::Refused);
        }
    }
    cursor.at = members.at;
    return Parse::Done;
}

// Makes the object and its arrays; 0 when the machine could not.
uint32_t makeObject(const IncomingObject& incoming)
{
    const uint32_t handle = vmNewObject(incoming.classHandle, nullptr);
    if (!handle)
        return 0;
    const VeskoObjectInfo info = vmGetObjectInfo(handle);
    for (size_t i = 0; i < incoming.members.size() && int32_t(i) < info.memberCount; ++i) {
        const IncomingMember& member = incoming.members[i];
        uint32_t payload = member.payload;
        if (member.isArray && !(payload = makeArray(member.array))) {
            vmDeleteObject(handle, 0);
            return 0;
        }
        info.members[i + 1].payload = payload;
    }
    return handle;
}

// Decodes one record at the cursor (its kind byte first) onto the record's queue.
Parse decodeRecord(Cursor& cursor, ConnectionInfo& record, bool whole, bool& stop)
{
    Cursor body = cursor;
    const uint8_t kind = *body.at++;
    switch (kind) {
    case RecordVersion: {
        if (body.left() < 8)
            return Parse::NeedMore;
        const int32_t major = body.bigEndian();
        const int32_t minor = body.bigEndian();
        cursor = body;
        if (major != kMajorVersion) {
            scriptWarning(
                "ZFKNetVeskoProtocol: Connection using Vesko Protocol have mismatched major version numbers.");
            stop = true; // the rest of the message is dropped
        } else if (minor != kMinorVersion) {
            scriptWarning(
                "ZFKNetVeskoProtocol: Connection using Vesko Protocol have mismatched minor version numbers.");
        }
        return Parse::Done;
    }
    case RecordString:
    case RecordIntArray:
    case RecordFloatArray: {
        const uint32_t type = kind == RecordString
            ? VESKO_STRING
            : VESKO_ARRAY_BIT | (kind == RecordIntArray ? VESKO_INT32 : VESKO_FLOAT);
        IncomingArray array;
        const Parse parsed = parseArray(body, type, array);
        if (parsed != Parse::Done)
            return parsed;
        const uint64_t cost = uint64_t(body.at - cursor.at) + kQueuedValueOverhead;
        if (!record.reserveValue(cost))
            return Parse::NoRoom;
        const uint32_t handle = makeArray(array);
        if (!handle) {
            record.cancelReservation(cost);
            return Parse::Refused;
        }
        record.queueValue(type, handle, cost);
        cursor = body;
        return Parse::Done;
    }
    case RecordObject: {
        IncomingObject object;
        const Parse parsed = parseObject(body, object, whole);
        if (parsed != Parse::Done)
            return parsed;
        const uint64_t cost = uint64_t(body.at - cursor.at) + kQueuedValueOverhead;
        if (!record.reserveValue(cost))
            return Parse::NoRoom;
        const uint32_t handle = makeObject(object);
        if (!handle) {
            record.cancelReservation(cost);
            return Parse::Refused;
        }
        record.queueValue(VESKO_OBJECT, handle, cost);
        cursor = body;
        return Parse::Done;
    }
    default:
        stop = true; // kinds this system does not handle end the message
        return Parse::Done;
    }
}

// How decoding a run of bytes ended.
struct Decoded {
    size_t used = 0;      // bytes whole records took
    bool refused = false; // a record stopped the decoding
    bool cut = false;     // the bytes end inside a record (a stream keeps them for more)
    bool noRoom = false;  // the next record waits for room in the queue
};

Decoded decodeRecords(const uint8_t* bytes, size_t size, ConnectionInfo& record, bool whole)
{
    Cursor cursor { bytes, bytes + size };
    Decoded decoded;
    while (cursor.left()) {
        bool stop = false;
        const Parse parsed = decodeRecord(cursor, record, whole, stop);
        if (parsed == Parse::NeedMore) {
            decoded.cut = true;
            break;
        }
        if (parsed == Parse::NoRoom) {
            decoded.noRoom = true;
            break;
        }
        if (parsed == Parse::Refused || stop) {
            decoded.refused = true;
            break;
        }
    }
    decoded.used = size_t(cursor.at - bytes);
    return decoded;
}

// Decodes the oldest undecoded message of a connection that carries whole messages; false when
// its next record waits for room (the message stays, its position on that record).
bool decodeOldestMessage(ConnectionInfo& record)
{
    PMabrinMessage& message = *record.undecoded.front();
    uint32_t size = 0;
    const uint8_t* bytes = message.unread(size);
    const Decoded decoded = decodeRecords(bytes, size, record, true);
    if (decoded.noRoom) {
        message.setPosition(message.position() + uint32_t(decoded.used));
        return false;
    }
    if (decoded.cut)
        scriptWarning("ZFKNetVeskoProtocol: A received message ends inside a record, which is thrown out.");
    record.budget().release(message.capacity());
    record.undecoded.pop();
    return true;
}

// Decodes the stream bytes kept on the record; false when a record waits for room.
bool decodeStreamBytes(ConnectionInfo& record)
{
    std::vector<uint8_t>& pending = record.partialRecord;
    const Decoded decoded = decodeRecords(pending.data(), pending.size(), record, false);
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(decoded.used));
    if (pending.empty() && pending.capacity() > kKeptStreamRoom) {
        // A long record has gone: its room goes back.
        record.budget().release(pending.capacity());
        std::vector<uint8_t>().swap(pending);
    }
    record.streamWaits = decoded.noRoom;
    bool refused = decoded.refused;
    if (decoded.cut && pending.size() > kMaxProtocolRecord + kMaxProtocolClassName + 16) {
        scriptWarning(
            "ZFKNetVeskoProtocol: A record on connection id %d is larger than allowed.", int32_t(record.handle()));
        refused = true;
    }
    if (refused) {
        // Where the next record starts is unknown: nothing more of this stream can be decoded.
        scriptWarning("ZFKNetVeskoProtocol: Connection id %d sent a record that cannot be decoded; what follows on "
                      "it is dropped.",
            int32_t(record.handle()));
        record.recordStreamBroken = true;
        record.dropUndecoded();
    }
    return !decoded.noRoom;
}

// Moves the oldest undecoded chunk of a raw stream into the stream's bytes and decodes them; false
// when there is no room for the bytes or a record waits for room.
bool decodeOldestChunk(ConnectionInfo& record)
{
    std::vector<uint8_t>& pending = record.partialRecord;
    PMabrinMessage& chunk = *record.undecoded.front();
    uint32_t size = 0;
    const uint8_t* bytes = chunk.unread(size);
    const size_t needed = pending.size() + size;
    const size_t capacity = pending.capacity();
    if (needed > capacity) {
        // Grown by at least half, so that a long record costs linear time.
        const size_t grown = std::max(needed, capacity + capacity / 2);
        if (!record.budget().tryCharge(grown - capacity))
            return false;
        pending.reserve(grown);
    }
    pending.insert(pending.end(), bytes, bytes + size);
    record.budget().release(chunk.capacity());
    record.undecoded.pop();
    return decodeStreamBytes(record);
}

}

bool ZFKNetVeskoProtocol::decodeWaiting(ConnectionInfo& record)
{
    const bool stream = (record.protocolMask & ProtocolTcp) && !(record.protocolMask & ProtocolFramed);
    if (stream && record.streamWaits && !record.recordStreamBroken && !decodeStreamBytes(record))
        return false;
    while (!record.undecoded.empty()) {
        if (stream && record.recordStreamBroken) {
            record.dropUndecoded();
            break;
        }
        if (!(stream ? decodeOldestChunk(record) : decodeOldestMessage(record)))
            return false;
    }
    return true;
}

ZFKNetVeskoProtocol& netVeskoProtocol()
{
    static ZFKNetVeskoProtocol protocol;
    return protocol;
}

bool ZFKNetVeskoProtocol::sendString(ConnectionInfo& record, uint32_t array)
{
    return sendArrayValue(record, array, RecordString, VESKO_STRING,
        "ZFKNetVeskoProtocol: Attempted to send a string on a connection id %d, which does not have an underlying "
        "Mabrin connection.\n");
}

bool ZFKNetVeskoProtocol::sendIntArray(ConnectionInfo& record, uint32_t array)
{
    return sendArrayValue(record, array, RecordIntArray, VESKO_ARRAY_BIT | VESKO_INT32,
        "ZFKNetVeskoProtocol: Attempted to send an integer array on a connection id %d, which does not have an "
        "underlying Mabrin connection.\n");
}

bool ZFKNetVeskoProtocol::sendFloatArray(ConnectionInfo& record, uint32_t array)
{
    return sendArrayValue(record, array, RecordFloatArray, VESKO_ARRAY_BIT | VESKO_FLOAT,
        "ZFKNetVeskoProtocol: Attempted to send an integer array on a connection id %d, which does not have an "
        "underlying Mabrin connection.\n");
}

bool ZFKNetVeskoProtocol::sendObject(ConnectionInfo& record, uint32_t object)
{
    if (!record.connection) {
        scriptWarning("ZFKNetVeskoProtocol: Attempted to send an object on a connection id %d, which does not have an "
                      "underlying Mabrin connection.\n",
            int32_t(record.handle()));
        return false;
    }
    const VeskoObjectInfo info = vmGetObjectInfo(object);
    CVeskoClass* cls = info.classHandle ? classOfHandle(int(info.classHandle)) : nullptr;
    if (!cls)
        return false; // reported by the machine
    const char* className = classNameOfHandle(int(info.classHandle));
    // Members travel by their declared types, which the receiver reads them by.
    const int32_t memberCount = std::min(info.memberCount, cls->MemberCount);
    uint32_t hint = 512;
    MessagePtr message = record.connection->newMessage(512);
    const uint8_t kind = RecordObject;
    const uint32_t nameBytes = uint32_t(std::strlen(className)) + 1;
    bool built = message && message->append(&kind, 1) && makeRoom(*message, nameBytes, hint)
        && message->append(className, nameBytes);
    for (int32_t m = 1; built && m <= memberCount; ++m) {
        const uint32_t type = cls->MemberVars[size_t(m)].type;
        const CVeskoValue member = info.members[m];
        const uint32_t base = veskoBaseType(type);
        if (type & VESKO_ARRAY_BIT) {
            OutgoingArray array;
            built = outgoingArray(member.payload, type, array) && writeArray(*message, hint, array);
        } else if (base >= VESKO_INT1 && base <= VESKO_OBJECT) {
            uint32_t payload = member.payload;
            if (base == VESKO_OBJECT) {
                scriptWarning(
                    "ZFKNetVeskoProtocol: Unable to send composed objects... attempted in Object %d, null sent "
                    "instead.",
                    int32_t(object));
                payload = 0;
            }
            built = makeRoom(*message, 4, hint) && message->append(&payload, 4);
        } else {
            scriptWarning(
                "ZFKNetVeskoProtocol: Unknown type of member variable in Object %d, object not sent.", int32_t(object));
            built = false;
        }
    }
    if (!built) {
        networkReport(NativeReport::WARNING,
            "Attempted to send an object id %d on a connection, but was unable to correctly "
            "construct the message.\n",
            int32_t(object));
        return false;
    }
    message->setPosition(0);
    return sendOnRecord(record, std::move(message));
}

bool ZFKNetVeskoProtocol::receive(MessagePtr message, ConnectionInfo& record, PMabrinSocket::Counting counting)
{
    if (!message)
        return decodeWaiting(record);
    if (counting == PMabrinSocket::Counting::Released)
        record.budget().charge(message->capacity());
    record.undecoded.push(std::move(message));
    return decodeWaiting(record);
}

uint32_t ZFKNetVeskoProtocol::popString(ConnectionInfo& record)
{
    return record.takeValue(VESKO_STRING);
}

uint32_t ZFKNetVeskoProtocol::popIntArray(ConnectionInfo& record)
{
    return record.takeValue(VESKO_ARRAY_BIT | VESKO_INT32);
}

uint32_t ZFKNetVeskoProtocol::popFloatArray(ConnectionInfo& record)
{
    return record.takeValue(VESKO_ARRAY_BIT | VESKO_FLOAT);
}

uint32_t ZFKNetVeskoProtocol::popObject(ConnectionInfo& record)
{
    return record.takeValue(VESKO_OBJECT);
}

uint32_t ZFKNetVeskoProtocol::popObjectArray(ConnectionInfo& record)
{
    return record.takeValue(VESKO_ARRAY_BIT | VESKO_OBJECT);
}
