"""Decrypts one protected blob independently: protect_peer.py KEYFILE BLOBFILE.

Writes the plain bytes to stdout; exits non-zero when the blob does not
match the key or does not authenticate.
"""
import hashlib
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

key = open(sys.argv[1], "rb").read()
blob = open(sys.argv[2], "rb").read()
if len(key) != 32 or blob[:4] != b"TSP\x01":
    sys.exit(2)
if blob[4:12] != hashlib.sha256(key).digest()[:8]:
    sys.exit(3)
plain = AESGCM(key).decrypt(blob[12:24], blob[24:], blob[:12])
sys.stdout.buffer.write(plain)
