# A real SMTP server for the tests: Debian's aiosmtpd on 127.0.0.1, a free
# port (printed on the first line of stdout). Each message received is saved
# in OUTDIR as N.eml (the message) and N.env (sender and recipients, one a
# line); each log-in attempt adds a line "USER ok" or "USER refused" to
# OUTDIR/auth.log.
# Usage: smtp_server.py OUTDIR [USER PASSWORD]
#   with USER and PASSWORD, AUTH is offered without TLS and required.
import asyncio
import logging
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class SaveHandler:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        with open(base + ".env.tmp", "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(base + ".env.tmp", base + ".env")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted"


def main():
    outdir = sys.argv[1]
    user = sys.argv[2] if len(sys.argv) > 3 else None
    password = sys.argv[3] if len(sys.argv) > 3 else None

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and \
            auth_data.password.decode() == password
        name = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else "?"
        with open(os.path.join(outdir, "auth.log"), "a") as f:
            f.write("%s %s\n" % (name, "ok" if ok else "refused"))
        # handled=False: the server itself answers 235 or 535.
        return AuthResult(success=ok, handled=False)

    handler = SaveHandler(outdir)
    if user is not None:
        factory = lambda: SMTP(handler, auth_required=True, auth_require_tls=False, authenticator=authenticator)
    else:
        factory = lambda: SMTP(handler)
    logging.basicConfig(level=logging.ERROR)
    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
