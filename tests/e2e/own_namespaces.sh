#!/usr/bin/env bash
# Enters mount and network namespaces of the calling script's own, where it
# can have them, by running the script again inside them:
#   source own_namespaces.sh "$0" "$@"
# The single-instance lock is a file lock in the user's private folders
# (/run/user/<uid>, /tmp/velmarind-<uid>, ~/.cache/velmarind-<host>): an
# empty folder of the script's own is mounted on each of them (for root and
# for the unprivileged user the tests run as), so that copies of the program
# started by other test runs on the machine do not count as running. The
# network namespace keeps the X server's abstract socket apart.
if [ -z "${E2E_IN_NS:-}" ] && unshare -m -n true 2>/dev/null; then
  export E2E_IN_NS=1
  exec unshare -m -n bash -c '
    set -e
    mount --make-rprivate /
    if [ -d /run/user ]; then mount -t tmpfs -o mode=0755 tmpfs /run/user; fi
    for u in 0 65534; do
      d=/tmp/velmarind-$u
      mkdir -p "$d" && chown "$u:$u" "$d" && chmod 700 "$d"
      mount -t tmpfs -o "mode=0700,uid=$u,gid=$u" tmpfs "$d"
    done
    home=$(getent passwd "$(id -u)" | cut -d: -f6)
    if [ -d "$home" ]; then
      d=$home/.cache/velmarind-$(hostname)
      mkdir -p -m 700 "$home/.cache" "$d"
      mount -t tmpfs -o mode=0700 tmpfs "$d"
    fi
    exec bash "$0" "$@"' "$@"
fi
