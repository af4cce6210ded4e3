#!/usr/bin/env python3
"""A delaying TCP proxy on loopback that stands for network round trips.

Every chunk a client sends (a request) is held DELAY ms before it goes on to the server; the
first chunk of a new connection is held twice as long, standing for the handshake's round
trip. Replies pass at once. Listens on 127.0.0.1 (and the loopback addresses of --also-listen,
on the same port), always forwarding to the server on 127.0.0.1; stops on SIGTERM or SIGINT.
"""

import argparse
import asyncio
import signal


async def pipe(reader, writer, delay=0.0, chunk=262144):
    """Copies reader to writer, holding each chunk DELAY s (the first one twice as long)."""
    first = True
    try:
        while True:
            data = await reader.read(chunk)
            if not data:
                break
            if delay:
                await asyncio.sleep(2 * delay if first else delay)
            first = False
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass


async def serve(args):
    delay = args.delay_ms / 1000.0

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.upstream)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer, delay, 65536),
                             pipe(server_reader, client_writer))
        client_writer.close()
        server_writer.close()

    hosts = ["127.0.0.1"]
    if args.also_listen:
        with open(args.also_listen) as f:
            hosts += [line.strip() for line in f if line.strip()]
    server = await asyncio.start_server(handle, hosts, args.port, backlog=512)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    if args.ready:
        with open(args.ready, "w") as f:
            f.write("ready\n")
    async with server:
        await stop.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--port", type=int, required=True, help="port to listen on, 127.0.0.1")
    ap.add_argument("--upstream", type=int, required=True, help="server port, 127.0.0.1")
    ap.add_argument("--also-listen", help="file of more loopback addresses to listen on, one a line")
    ap.add_argument("--delay-ms", type=float, default=20.0)
    ap.add_argument("--ready", help="file to write once listening")
    asyncio.run(serve(ap.parse_args()))


if __name__ == "__main__":
    main()
