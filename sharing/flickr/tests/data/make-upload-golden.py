#!/usr/bin/env python3
"""Writes upload-golden.bin: the multipart body of one signed upload, built
here from the published rules (RFC 5849 signing, multipart/form-data) with
Python's own URL encoding and HMAC, not with the client's code. The client's
test builds the same upload and compares byte for byte.

Run by hand when the fixture must change; the build never runs it."""
import base64
import hashlib
import hmac
import os
import urllib.parse

URL = "https://up.flickr.com/services/upload/"
CONSUMER_SECRET = "fedcba9876543210"
TOKEN_SECRET = "acc3ss+s3cr3t="
BOUNDARY = b"b1c2d3e4f5g6h7j"
FILE_NAME = 'Strand "am" Meer.jpg'  # sent without the quotes
PHOTO = bytes([0xFF, 0xD8, 0xFF, 0xE0]) + b"\x00\x10JFIF\x00" + bytes(range(0, 256, 5)) + bytes([0xFF, 0xD9])
FIELDS = {
    "title": "Sommer am Meer + Strand",
    "tags": '"a b" c~d',
    "is_public": "1",
    "oauth_consumer_key": "0123456789abcdef0123456789abcdef",
    "oauth_nonce": "n0nce",
    "oauth_signature_method": "HMAC-SHA1",
    "oauth_timestamp": "1300000000",
    "oauth_token": "72157711111111111-access",
    "oauth_version": "1.0",
}


def enc(text):
    return urllib.parse.quote(text.encode("utf-8"), safe="-._~")


pairs = sorted((enc(k), enc(v), k, v) for k, v in FIELDS.items())
normalized = "&".join(f"{ek}={ev}" for ek, ev, _, _ in pairs)
base = f"POST&{enc(URL)}&{enc(normalized)}"
key = f"{enc(CONSUMER_SECRET)}&{enc(TOKEN_SECRET)}"
signature = base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()

body = b""
for _, _, name, value in pairs + [(None, None, "oauth_signature", signature)]:
    body += b"--" + BOUNDARY + b"\r\n"
    body += b'Content-Disposition: form-data; name="' + name.encode() + b'"\r\n\r\n'
    body += value.encode("utf-8") + b"\r\n"
body += b"--" + BOUNDARY + b"\r\n"
body += b'Content-Disposition: form-data; name="photo"; filename="' + FILE_NAME.replace('"', "").encode() + b'"\r\n'
body += b"Content-Type: image/jpeg\r\n\r\n"
body += PHOTO
body += b"\r\n--" + BOUNDARY + b"--\r\n\r\n"

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "upload-golden.bin"), "wb") as f:
    f.write(body)
with open(os.path.join(here, "upload-golden-photo.jpg"), "wb") as f:
    f.write(PHOTO)
