"""Runs a title beside one of this folder's peers, for the sample titles' tests.

  title_beside_peer.py [--line TEXT]... PEER [PEER ARGS...] -- TITLE [TITLE ARGS...]

Starts the peer script (its first output line is its port), then the title with every "{port}" in
its arguments replaced by that port. The peer "refusing" is a port of 127.0.0.1 that is bound but
not listening, held while the title runs: connecting to it is refused. The title's output is passed on. Exits 0 when the title ended
with status 0 and wrote every TEXT as a line of its output (or the end of one: the engine may put
its own prefix before a script's line); otherwise 1, saying why. The peer is ended
when the title has.
"""
import argparse
import os
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run_title(words, port):
    return subprocess.run([word.replace("{port}", port) for word in words], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace", timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--line", action="append", default=[])
    parser.add_argument("rest", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    if "--" not in options.rest:
        parser.error("the peer and the title are separated by --")
    split = options.rest.index("--")
    peer_words, title_words = options.rest[:split], options.rest[split + 1:]
    if not peer_words or not title_words:
        parser.error("a peer and a title are both needed")

    if peer_words == ["refusing"]:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as bound:
            bound.bind(("127.0.0.1", 0))
            title = run_title(title_words, str(bound.getsockname()[1]))
    else:
        peer = subprocess.Popen(["/usr/bin/python3", "-u", os.path.join(HERE, peer_words[0])] + peer_words[1:],
                                stdout=subprocess.PIPE, text=True)
        try:
            port = peer.stdout.readline().strip()
            if not port.isdigit():
                print("the peer did not report its port", file=sys.stderr)
                return 1
            title = run_title(title_words, port)
        finally:
            if peer.poll() is None:
                peer.terminate()
            peer.wait()
    sys.stdout.write(title.stdout)
    lines = title.stdout.splitlines()
    failures = []
    if title.returncode != 0:
        failures.append("the title ended with status %d" % title.returncode)
    for text in options.line:
        if not any(line.endswith(text) for line in lines):
            failures.append("no line " + repr(text))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


sys.exit(main())
