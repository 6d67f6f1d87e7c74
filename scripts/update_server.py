#!/usr/bin/env python3
"""A small update server for trying the update check by hand.

    scripts/update_server.py [--port 8765] [--version 9.0.0] [--key signing-key.pem]

Serves the PAD file the program asks for, release notes in RTF (English and German)
and an installer. Without --key the installer has no signature, and the program must
refuse it; with an Ed25519 private key (PEM) the installer is signed with it, which
the program accepts only when it was built with the matching public key
(cmake -DSUMVELLE_UPDATE_PUBLIC_KEY=<64 hex digits>). Then, in another terminal:

    SUMVELLE_UPDATE_SERVER=127.0.0.1:8765 scripts/run.sh
"""
import argparse
import http.server
import subprocess
import tempfile

NOTES = {
    "en": r"{\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Sans;}}{\colortbl;\red0\green90\blue160;}"
          r"\fs32\b\cf1 Sumvelle %s\b0\cf0\fs22\par\par"
          r"\b What is new\b0\par \bullet  Faster totals on long tapes\par"
          r"\bullet  \i Percent lines\i0  keep their amount\par}",
    "de": r"{\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Sans;}}{\colortbl;\red0\green90\blue160;}"
          r"\fs32\b\cf1 Sumvelle %s\b0\cf0\fs22\par\par"
          r"\b Neu\b0\par \bullet  Schnellere Summen auf langen Streifen\par"
          r"\bullet  \i Prozentzeilen\i0  behalten ihren Betrag (\'c4nderung)\par}",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--version", default="9.0.0")
    parser.add_argument("--key", help="Ed25519 private key (PEM) to sign the installer with")
    args = parser.parse_args()

    installer = b"#!/bin/sh\necho 'Sumvelle %s installer'\n" % args.version.encode()
    signature = None
    if args.key:
        with tempfile.NamedTemporaryFile() as f:
            f.write(installer)
            f.flush()
            signature = subprocess.run(
                ["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", args.key, "-in", f.name],
                check=True, capture_output=True).stdout

    base = "http://127.0.0.1:%d" % args.port
    major = args.version.split(".")[0]
    files = {
        "/pad/sumvelle-pc-1.pad.xml": (
            "<?xml version=\"1.0\"?><XML_DIZ_INFO><Program_Info><Program_Version>%s</Program_Version>"
            "</Program_Info><Web_Info><Download_URLs>"
            "<Primary_Download_URL>%s/SumvelleSetup.sh</Primary_Download_URL>"
            "<Additional_Download_URL_2>%s/notes-xx.rtf</Additional_Download_URL_2>"
            "</Download_URLs></Web_Info></XML_DIZ_INFO>" % (args.version, base, base)).encode(),
        "/notes-en.rtf": (NOTES["en"] % args.version).encode("cp1252"),
        "/notes-de.rtf": (NOTES["de"] % args.version).encode("cp1252"),
        "/SumvelleSetup.sh": installer,
    }
    if major != "1":
        files["/pad/sumvelle-pc-%s.pad.xml" % major] = files["/pad/sumvelle-pc-1.pad.xml"]
    if signature:
        files["/SumvelleSetup.sh.sig"] = signature

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def do_GET(self):
            body = files.get(self.path)
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    print("Update server on %s (version %s, installer %s)" %
          (base, args.version, "signed" if signature else "unsigned"))
    http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler).serve_forever()


if __name__ == "__main__":
    main()
