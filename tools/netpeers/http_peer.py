"""HTTP/1.0 servers for the network tests, on 127.0.0.1. Prints its port as its first line,
serves one request, then exits.

  record LENGTH   reads LENGTH bytes of request (then whatever else comes within 0.2 s), prints them
                  as hex, answers "HTTP/1.0 200 OK" with the body "ok"
  split-blank     answers a reply whose blank line is cut between two sends
  no-blank        answers header lines without a blank line, then closes
  cut-header      answers the status line and half a header line, then closes
  status-only     answers the status line alone, then closes
  empty           answers nothing and closes
  long-header SIZE
                  answers a header line of SIZE bytes (then a blank line and a body, while the client
                  reads)
  short-body      answers Content-Length 100 with 50 bytes, then closes
  reset-body      answers Content-Length 100 with 50 bytes, then resets the connection
  silent          answers nothing: the request stays under way until the client closes
  body SIZE [DECLARED]
                  answers SIZE bytes of data ("endless": until the client closes, at most 1 GiB),
                  with a Content-Length of DECLARED when given
Every mode but record first reads the request up to its blank line and whatever follows it.
"""
import socket
import sys
import time

from peer_socket import accept_one, peer_arguments, reset


def read_for(client, data, seconds):
    client.settimeout(seconds)
    try:
        while True:
            more = client.recv(65536)
            if not more:
                break
            data += more
    except socket.timeout:
        pass
    client.settimeout(None)
    return data


def read_request(client):
    data = b""
    while b"\r\n\r\n" not in data:
        more = client.recv(65536)
        if not more:
            return data
        data += more
    return read_for(client, data, 0.05)


def send_body(client, header, size, declared):
    if declared is not None:
        header += b"Content-Length: " + declared.encode() + b"\r\n"
    left = (1 << 30) if size == "endless" else int(size)
    block = b"d" * (1 << 20)
    try:
        client.sendall(header + b"\r\n")
        while left > 0:
            client.sendall(block[:left])
            left -= len(block)
    except OSError:
        pass  # the client closed first


def main():
    arguments = peer_arguments(
        __doc__, ["record", "split-blank", "no-blank", "cut-header", "status-only", "empty", "long-header",
                  "short-body", "reset-body", "silent", "body"], "words", words=True)
    mode = arguments.mode
    words = arguments.words
    wanted_words = {"record": (1, 1), "body": (1, 2), "long-header": (1, 1)}.get(mode, (0, 0))
    if not wanted_words[0] <= len(words) <= wanted_words[1]:
        print("usage: http_peer.py record LENGTH | body SIZE [DECLARED] | long-header SIZE | split-blank | no-blank "
              "| cut-header | status-only | empty | short-body | reset-body | silent", file=sys.stderr)
        sys.exit(2)
    client = accept_one()
    header = b"HTTP/1.0 200 OK\r\nServer: peer\r\n"
    if mode == "record":
        wanted = int(words[0])
        data = b""
        while len(data) < wanted:
            more = client.recv(65536)
            if not more:
                break
            data += more
        data = read_for(client, data, 0.2)
        print(data.hex(), flush=True)
        client.sendall(b"HTTP/1.0 200 OK\r\n\r\nok")
    else:
        read_request(client)
        if mode == "split-blank":
            client.sendall(header + b"\r")
            time.sleep(0.1)
            client.sendall(b"\nbody after the blank line")
        elif mode == "no-blank":
            client.sendall(header + b"X-Last: no blank line follows")
        elif mode == "cut-header":
            client.sendall(b"HTTP/1.0 200 OK\r\nContent-Le")
        elif mode == "status-only":
            client.sendall(b"HTTP/1.0 200 OK\r\n")
        elif mode == "long-header":
            try:
                client.sendall(header + b"X-Long: " + b"h" * int(words[0]) + b"\r\n\r\nbody")
            except OSError:
                pass  # the client closed first
        elif mode in ("short-body", "reset-body"):
            client.sendall(header + b"Content-Length: 100\r\n\r\n" + b"b" * 50)
            if mode == "reset-body":
                time.sleep(0.1)
                reset(client)
        elif mode == "body":
            send_body(client, header, words[0], words[1] if len(words) > 1 else None)
        elif mode == "silent":
            try:
                read_for(client, b"", None)
            except ConnectionError:
                pass  # the client reset its end
    client.close()


main()
