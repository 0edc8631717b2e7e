"""What the TCP peers of this folder share: one connection accepted on 127.0.0.1, exact reads."""
import socket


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
