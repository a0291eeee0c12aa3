#!/usr/bin/env bash
# Runs a command in a mount namespace of its own, where the system's CA store
# (/etc/ssl/certs) holds one more CA; nothing changes outside it.
# Arguments: the CA (PEM), then the command. Exits 77 (skipped) where no
# mount namespace can be made (not root).
set -euo pipefail
ca=$1
shift
if [ -z "${TAVRIN_IN_STORE_NAMESPACE:-}" ]; then
  unshare --mount --propagation private true 2>/dev/null || {
    echo "skipped: a mount namespace needs root"
    exit 77
  }
  TAVRIN_IN_STORE_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$ca" "$@"
fi
store=$(mktemp -d)
child=""
trap '[ -z "$child" ] || kill "$child" 2>/dev/null; exit 143' TERM INT
trap 'umount /etc/ssl/certs 2>/dev/null || true; rm -rf "$store"' EXIT
cp -a /etc/ssl/certs/. "$store"/
# As update-ca-certificates leaves it: the CA as a .pem file, and a link to
# it named by its subject hash, by which OpenSSL looks it up.
cp "$ca" "$store/tavrin-test-ca.pem"
hash=$(openssl x509 -noout -subject_hash -in "$ca")
n=0
while [ -e "$store/$hash.$n" ]; do n=$((n + 1)); done
ln -s tavrin-test-ca.pem "$store/$hash.$n"
mount --bind "$store" /etc/ssl/certs
"$@" &
child=$!
wait "$child"
