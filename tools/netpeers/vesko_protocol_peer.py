"""An independent encoder and decoder of the object protocol's records, for the network tests.

Listens on 127.0.0.1, prints its port as its first line and serves one connection that carries
length-framed messages (a 4-byte big-endian length, then the message).

  decode LAYOUTS  prints one JSON line per message received until the client closes:
                  {"hex": <the message>, "records": [...]}; LAYOUTS is a JSON object giving each
                  class's member types in order ("INT32", "FLOAT", "CHAR[]", "OBJECT"...)
  encode MESSAGES sends the messages of a JSON list, each a list of records, then waits for the
                  client to close
  floats COUNT ELEMENTS
                  sends COUNT messages, message i (from 0) one float array record of ELEMENTS
                  elements that are all i, then waits for the client to close

Records (kind byte, then the body):
  0  version: i32 major, i32 minor, big-endian
  17 string, 18 int array, 19 float array: an array record
  32 object: the class name and a zero, then the members in order: scalars (INT1 to FLOAT) and
     OBJECT as 4 bytes little-endian, 1-D CHAR, INT32 or FLOAT arrays as array records
Array record: i32 lo, i32 hi (big-endian), then hi - lo + 1 elements little-endian (CHAR 1 byte,
INT32 and FLOAT 4 bytes).
"""
import json
import struct
import sys

from peer_socket import accept_one, peer_arguments, read_exactly

SCALARS = {"INT1", "INT2", "INT4", "BYTE", "CHAR", "INT16", "INT32", "FLOAT", "OBJECT"}


# ---- decoding ----

def decode_array(data, at, element):
    lo, hi = struct.unpack_from(">ii", data, at)
    at += 8
    count = hi - lo + 1
    size = 1 if element == "CHAR" else 4
    raw = data[at:at + count * size]
    if len(raw) != count * size:
        raise ValueError("short array")
    at += count * size
    if element == "CHAR":
        value = {"lo": lo, "hi": hi, "hex": raw.hex()}
    elif element == "INT32":
        value = {"lo": lo, "hi": hi, "values": list(struct.unpack("<%di" % count, raw))}
    else:
        value = {"lo": lo, "hi": hi, "values": list(struct.unpack("<%df" % count, raw))}
    return value, at


def decode_message(data, layouts):
    records = []
    at = 0
    while at < len(data):
        kind = data[at]
        at += 1
        if kind == 0:
            major, minor = struct.unpack_from(">ii", data, at)
            at += 8
            records.append({"kind": "version", "major": major, "minor": minor})
        elif kind in (17, 18, 19):
            element = {17: "CHAR", 18: "INT32", 19: "FLOAT"}[kind]
            value, at = decode_array(data, at, element)
            value["kind"] = {17: "string", 18: "ints", 19: "floats"}[kind]
            records.append(value)
        elif kind == 32:
            end = data.index(b"\0", at)
            name = data[at:end].decode("ascii")
            at = end + 1
            members = []
            for member_type in layouts[name]:
                if member_type in SCALARS:
                    raw = data[at:at + 4]
                    at += 4
                    if member_type == "FLOAT":
                        members.append(struct.unpack("<f", raw)[0])
                    else:
                        members.append(struct.unpack("<i", raw)[0])
                else:
                    value, at = decode_array(data, at, member_type[:-2])
                    members.append(value)
            records.append({"kind": "object", "class": name, "members": members})
        else:
            records.append({"kind": "unknown", "byte": kind})
            break
    return records


# ---- encoding ----

def encode_array(lo, element, values):
    if element == "CHAR":
        raw = bytes.fromhex(values) if isinstance(values, str) else bytes(values)
        count = len(raw)
    elif element == "INT32":
        raw = struct.pack("<%di" % len(values), *values)
        count = len(values)
    else:
        raw = struct.pack("<%df" % len(values), *values)
        count = len(values)
    return struct.pack(">ii", lo, lo + count - 1) + raw


def text_bytes(record):
    if "hex" in record:
        return record["hex"]
    return (record["text"].encode("latin-1") + b"\0").hex()


def encode_record(record):
    kind = record["kind"]
    if kind == "version":
        return b"\0" + struct.pack(">ii", record["major"], record["minor"])
    if kind == "string":
        return b"\x11" + encode_array(record.get("lo", 1), "CHAR", text_bytes(record))
    if kind == "ints":
        return b"\x12" + encode_array(record.get("lo", 1), "INT32", record["values"])
    if kind == "floats":
        return b"\x13" + encode_array(record.get("lo", 1), "FLOAT", record["values"])
    if kind == "object":
        out = b"\x20" + record["class"].encode("ascii") + b"\0"
        for member in record["members"]:
            member_type = member["type"]
            if member_type == "FLOAT":
                out += struct.pack("<f", member["value"])
            elif member_type in SCALARS:
                out += struct.pack("<i", member["value"])
            elif member_type == "CHAR[]":
                out += encode_array(member.get("lo", 1), "CHAR", text_bytes(member))
            else:
                out += encode_array(member.get("lo", 1), member_type[:-2], member["values"])
        return out
    if kind == "raw":
        return bytes.fromhex(record["hex"])
    raise ValueError(kind)


def main():
    arguments = peer_arguments(__doc__, ["decode", "encode", "floats"], "words", words=True)
    mode = arguments.mode
    words = arguments.words
    if len(words) != (2 if mode == "floats" else 1):
        print("usage: vesko_protocol_peer.py decode LAYOUTS | encode MESSAGES | floats COUNT ELEMENTS",
              file=sys.stderr)
        sys.exit(2)
    client = accept_one()
    if mode == "decode":
        layouts = json.loads(words[0])
        while True:
            header = read_exactly(client, 4)
            if header is None:
                break
            (length,) = struct.unpack(">I", header)
            data = read_exactly(client, length)
            print(json.dumps({"hex": data.hex(), "records": decode_message(data, layouts)}), flush=True)
    elif mode == "encode":
        for message in json.loads(words[0]):
            data = b"".join(encode_record(record) for record in message)
            client.sendall(struct.pack(">I", len(data)) + data)
        while client.recv(65536):
            pass
    elif mode == "floats":
        count, elements = int(words[0]), int(words[1])
        for i in range(count):
            data = b"\x13" + struct.pack(">ii", 1, elements) + struct.pack("<f", i) * elements
            client.sendall(struct.pack(">I", len(data)) + data)
        while client.recv(65536):
            pass
    client.close()


main()
