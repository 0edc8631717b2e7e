"""TCP peers for the network layer's tests, listening on 127.0.0.1.

Prints the port it listens on as its first line, serves one connection, then exits.

  split HEX       sends the bytes HEX once for every split point k: the first k bytes, then
                  waits for the client's acknowledgement (an empty framed message, 4 zero bytes),
                  then the rest and waits again
  close-mid HEX   sends HEX (a frame cut short) and closes
  reset HEX       sends HEX, then closes with SO_LINGER 0 (a reset)
  record          reads until the client closes, then prints what it received as hex
  echo            sends back everything it reads until the client closes
  stall           reads nothing and prints "stalling" once it has the connection; on SIGUSR1
                  resets the connection (SO_LINGER 0) and exits
  frames SIZE     sends framed messages of SIZE bytes (at least 4: the message's number, big-endian,
                  then bytes counting up, i % 256 at place i) as fast as the client takes them,
                  until it closes
"""
import signal
import struct

from peer_socket import accept_one, peer_arguments, read_exactly, reset


def await_ack(client):
    if read_exactly(client, 4) != b"\0\0\0\0":
        raise SystemExit("bad acknowledgement")


def send_frames(client, size):
    rest = memoryview(bytes(range(256)) * (size // 256 + 1))[4:size]
    number = 0
    try:
        while True:
            client.sendall(struct.pack(">II", size, number & 0xFFFFFFFF))
            client.sendall(rest)
            number += 1
    except OSError:
        pass  # the client closed


def main():
    arguments = peer_arguments(__doc__, ["split", "close-mid", "reset", "record", "echo", "stall", "frames"], "hex")
    mode = arguments.mode
    if mode == "frames":
        send_frames(accept_one(), int(arguments.hex))
        return
    data = bytes.fromhex(arguments.hex)
    client = accept_one()
    if mode == "stall":
        def reset_and_end(number, frame):
            reset(client)
            raise SystemExit(0)

        signal.signal(signal.SIGUSR1, reset_and_end)
        print("stalling", flush=True)
        while True:
            signal.pause()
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
        reset(client)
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
