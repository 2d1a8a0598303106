#!/usr/bin/env bash
# TEST FIXTURES ONLY. Makes, into the folder given, a certificate authority
# that only the Flickr client's tests and benchmark trust, and the server
# certificates their fake service presents:
#   ca.pem                 the test authority
#   server.pem/.key        127.0.0.1 and localhost, issued by the test authority
#   self-signed.pem/.key   127.0.0.1 and localhost, issued by nobody the client trusts
#   other-host.pem/.key    another host name, issued by the test authority
# Run by the build; nothing made here is installed or shipped.
set -euo pipefail
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
days=3650

key() { openssl ecparam -name prime256v1 -genkey -noout -out "$1"; }
serial() { echo "0x$(openssl rand -hex 8)"; }

key "$tmp/ca.key"
openssl req -x509 -new -key "$tmp/ca.key" -sha256 -days $days -set_serial "$(serial)" \
  -subj "/O=Didora tests/CN=Didora test authority (test fixture only)" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out "$tmp/ca.pem" 2>/dev/null

# issue NAME CN SAN [self]
issue() {
  local name=$1 cn=$2 san=$3 self=${4:-}
  key "$tmp/$name.key"
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "$san" > "$tmp/$name.ext"
  openssl req -new -key "$tmp/$name.key" -subj "/O=Didora tests/CN=$cn" -out "$tmp/$name.csr" 2>/dev/null
  if [ -n "$self" ]; then
    openssl x509 -req -in "$tmp/$name.csr" -signkey "$tmp/$name.key" -days $days -sha256 \
      -set_serial "$(serial)" -extfile "$tmp/$name.ext" -out "$tmp/$name.pem" 2>/dev/null
  else
    openssl x509 -req -in "$tmp/$name.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" -days $days -sha256 \
      -set_serial "$(serial)" -extfile "$tmp/$name.ext" -out "$tmp/$name.pem" 2>/dev/null
  fi
}

issue server 127.0.0.1 "IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost"
issue self-signed 127.0.0.1 "IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost" self
issue other-host flickr.invalid "DNS:flickr.invalid"

for f in ca.pem server.pem server.key self-signed.pem self-signed.key other-host.pem other-host.key; do
  cp "$tmp/$f" "$out/$f"
done
