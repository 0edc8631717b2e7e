"""What the TCP peers of this folder share: their command line, one connection accepted on
127.0.0.1, exact reads, a close that resets."""
import argparse
import socket
import struct


def peer_arguments(doc, modes, value=None, words=False):
    """The peer's command line: a mode of modes, then (when value names it) one optional word, or
    any number of words when words is true (value is then their list).
    --help prints doc and exits 0; a wrong call prints the usage and exits 2."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=modes)
    if value:
        if words:
            parser.add_argument(value, nargs="*")
        else:
            parser.add_argument(value, nargs="?", default="")
    return parser.parse_args()


def accept_one():
    """Listens on a free port of 127.0.0.1, prints the port as the first line of output, accepts
    one connection (TCP_NODELAY) and stops listening."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    client, _ = server.accept()
    client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    server.close()
    return client


def read_exactly(client, count):
    """count bytes, or None when the client closes first."""
    data = b""
    while len(data) < count:
        more = client.recv(count - len(data))
        if not more:
            return None
        data += more
    return data


def reset(client):
    """Closes the connection with SO_LINGER 0: the other end sees a reset, not an end."""
    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    client.close()
