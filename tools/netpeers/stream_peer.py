"""TCP peers for the network layer's tests, listening on 127.0.0.1.

Prints the port it listens on as its first line, serves one connection, then exits.

  split HEX       sends the bytes HEX once for every split point k: the first k bytes, then
                  waits for the client's acknowledgement (an empty framed message, 4 zero bytes),
                  then the rest and waits again
  close-mid HEX   sends HEX (a frame cut short) and closes
  reset HEX       sends HEX, then closes with SO_LINGER 0 (a reset)
  record          reads until the client closes, then prints what it received as hex
  echo            sends back everything it reads until the client closes
"""
import socket
import struct

from peer_socket import accept_one, peer_arguments, read_exactly


def await_ack(client):
    if read_exactly(client, 4) != b"\0\0\0\0":
        raise SystemExit("bad acknowledgement")


def main():
    arguments = peer_arguments(__doc__, ["split", "close-mid", "reset", "record", "echo"], "hex")
    mode = arguments.mode
    data = bytes.fromhex(arguments.hex)
    client = accept_one()
    if mode == "split":
        for k in range(1, len(data)):
            client.sendall(data[:k])
            await_ack(client)
            client.sendall(data[k:])
            await_ack(client)
        read_exactly(client, 0)
    elif mode == "close-mid":
        client.sendall(data)
    elif mode == "reset":
        client.sendall(data)
        await_ack(client)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif mode == "echo":
        while True:
            more = client.recv(65536)
            if not more:
                break
            client.sendall(more)
    elif mode == "record":
        received = b""
        while True:
            more = client.recv(65536)
            if not more:
                break
            received += more
        print(received.hex(), flush=True)
    client.close()


main()
