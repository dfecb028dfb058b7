#!/usr/bin/env bash
# Units on other machines without a second machine: two OpenSSH servers on 127.0.0.1, each a
# "site" whose kestrune-term --serve runs demo units, and Kestrune listing both sites' units.
# Keys, known_hosts and server configuration live in a temporary folder; nothing of the
# system's ssh configuration is read or changed. Needs root (sshd) and openssh-server.
# Usage: scripts/sites-demo.sh [build folder, default build/release] [Kestrune arguments...]
# Without a display it runs under Xvfb for 15 s and saves /tmp/kestrune-sites.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shift || true
[ "$(id -u)" -eq 0 ] || { echo "sites-demo: sshd needs root" >&2; exit 1; }
[ -x /usr/sbin/sshd ] || { echo "sites-demo: install openssh-server" >&2; exit 1; }
cmake --build "$build" --target Kestrune kestrune-term >/dev/null
term=$(realpath "$build/kestrune/term/kestrune-term")
program=$(realpath "$build/kestrune/ui/Kestrune")

work=$(mktemp -d /tmp/kestrune-sites.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
mkdir -p /run/sshd "$work/bin"

# Two sites: "site" 2201 with 2 demo units, 2202 with 3 (both have a "Demo PBX 1").
remotes=()
for site in 2201:2 2202:3; do
  port=${site%:*} units=${site#*:}
  cat >"$work/sshd_$port" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
ForceCommand $term --serve --simulate=$units
CONF
  /usr/sbin/sshd -D -e -f "$work/sshd_$port" 2>>"$work/sshd.log" &
  pids+=($!)
  # The known_hosts step: the site's host key, checked once by its owner, then trusted.
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" >>"$work/known_hosts"
  remotes+=("--remote=root@127.0.0.1:$port")
done

# What ~/.ssh/config would say for these sites, as a wrapper, so the user's own stays untouched.
cat >"$work/bin/ssh" <<WRAP
#!/bin/sh
exec /usr/bin/ssh -F /dev/null -o IdentitiesOnly=yes -o IdentityFile=$work/user_key \
  -o UserKnownHostsFile=$work/known_hosts -o GlobalKnownHostsFile=/dev/null "\$@"
WRAP
chmod 755 "$work/bin/ssh"
export PATH=$work/bin:$PATH

if [ -n "${DISPLAY:-}" ]; then
  "$program" "${remotes[@]}" "$@"
else
  xvfb-run -a -s "-screen 0 1024x768x24" sh -c "
    '$program' ${remotes[*]} $* & sleep 12
    import -window root /tmp/kestrune-sites.png; kill \$! 2>/dev/null || true"
  echo "screenshot: /tmp/kestrune-sites.png"
fi
