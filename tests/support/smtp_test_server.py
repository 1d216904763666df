"""A loopback SMTP server for tests (Debian's python3-aiosmtpd).

    smtp_test_server.py --out DIR [--mode accept|refuse|silent|silent-after-data]
                        [--tls none|implicit|starttls --cert PEM --key PEM]
                        [--password SECRET]

Listens on 127.0.0.1 at a free port and prints "PORT <n>" once it accepts connections. Every accepted message is
written to DIR as <n>.eml (the bytes as received, dot-unstuffed) with <n>.json beside it (envelope sender,
recipients, and the login used when AUTH was required). "refuse" answers every RCPT with 550; "silent" accepts
connections and never says a word; "silent-after-data" takes the whole message and never answers its final ".".
With --password, AUTH is required and only that password is accepted.
Runs until killed.
"""

import argparse
import base64
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, out, refuse, silent_after_data=False):
        self.out = out
        self.refuse = refuse
        self.silent_after_data = silent_after_data
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse:
            return "550 5.7.1 Relaying denied for " + address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.silent_after_data:
            await asyncio.Event().wait()
        self.count += 1
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        login = session.auth_data.decode() if isinstance(session.auth_data, bytes) else session.auth_data
        with open(base + ".json.part", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login}, f)
        os.rename(base + ".eml.part", base + ".eml")
        os.rename(base + ".json.part", base + ".json")
        return "250 Message accepted"


def make_authenticator(password, echo):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and auth_data.password == password.encode():
            return AuthResult(success=True, auth_data=auth_data.login)
        if echo and isinstance(auth_data, LoginPassword):
            # A careless server: its refusal repeats what the client sent, encoded and plain.
            sent = base64.b64encode(b"\0" + auth_data.login + b"\0" + auth_data.password).decode()
            return AuthResult(success=False, handled=False,
                              message="535 5.7.8 Rejected AUTH " + mechanism + " " + sent + " (" +
                                      auth_data.password.decode(errors="replace") + ")")
        return AuthResult(success=False, handled=False)

    return authenticate


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--mode", default="accept",
                        choices=["accept", "refuse", "silent", "silent-after-data", "echo-auth"])
    parser.add_argument("--tls", default="none", choices=["none", "implicit", "starttls"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--password")
    args = parser.parse_args()

    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    loop = asyncio.get_running_loop()
    recorder = Recorder(args.out, args.mode == "refuse", args.mode == "silent-after-data")

    def factory():
        if args.mode == "silent":
            return asyncio.Protocol()
        options = {"hostname": "tavrin-test", "ident": "tavrin test server"}
        if args.tls == "starttls":
            options.update(tls_context=context, require_starttls=True)
        if args.password:
            options.update(authenticator=make_authenticator(args.password, args.mode == "echo-auth"), auth_required=True,
                           auth_require_tls=True)
        return SMTP(recorder, **options)

    server = await loop.create_server(factory, "127.0.0.1", 0, ssl=context if args.tls == "implicit" else None)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
