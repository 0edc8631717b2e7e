"""A UDP echo on 127.0.0.1 that keeps datagram boundaries: prints its port, then sends every
datagram back to its sender as it came, until it is ended."""
import argparse
import socket

argparse.ArgumentParser(description=__doc__).parse_args()
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 0))
print(server.getsockname()[1], flush=True)
while True:
    data, sender = server.recvfrom(65536)
    server.sendto(data, sender)
