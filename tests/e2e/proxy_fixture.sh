#!/usr/bin/env bash
# Shared by the proxy's end-to-end test and its benchmark (sourced): a temporary folder cleaned up on
# exit, Dovecot POP3 servers on loopback with their own configuration, users and maildirs, a test CA,
# the stand-in application with filter.so, and the clients mpop and fetchmail.
# Expects host_program and filter to be set; sets tmp.

for tool in /usr/sbin/dovecot mpop fetchmail openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

tmp=$(mktemp -d /tmp/yarrow-proxy-e2e.XXXXXX)
chmod 755 "$tmp"
pids_to_stop=()
cleanup() {
  set +e
  [ -n "${host_in:-}" ] && { echo quit >&"$host_in"; } 2>/dev/null
  for pid in "${pids_to_stop[@]}"; do kill "$pid" 2>/dev/null; done
  for master in "$tmp"/run-*/master.pid; do
    [ -f "$master" ] && kill "$(cat "$master")" 2>/dev/null
  done
  sleep 0.5
  if [ -n "${YARROW_E2E_KEEP:-}" ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

# The maildir that start_servers copies to every server. add_message stores standard input as its next
# message; it counts the files, so it works at the end of a pipeline (in a subshell) too.
maildir=$tmp/mail/alice/Maildir
mkdir -p "$maildir"/{cur,new,tmp}
add_message() {
  local n; n=$(($(ls "$maildir/new" | wc -l) + 1))
  cat > "$maildir/new/$n.fixture:2,"
}

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}


# A test CA and a server certificate for "localhost" only: ca.pem, server.pem, server.key in $tmp.
make_certificates() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Yarrow test CA" \
    -keyout "$tmp/ca.key" -out "$tmp/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$tmp/server.key" -out "$tmp/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost\n' > "$tmp/san.ext"
  openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" -CAcreateserial -days 2 \
    -extfile "$tmp/san.ext" -out "$tmp/server.pem" 2>/dev/null
}

# Dovecot serving alice (password "secret") with a copy of the maildir $tmp/mail/alice.
if [ "$(id -u)" = 0 ]; then
  mail_uid=$(id -u dovecot) mail_gid=$(id -g dovecot)
  login_user=dovenull internal_user=dovecot internal_group=dovecot
else
  mail_uid=$(id -u) mail_gid=$(id -g)
  login_user=$(id -un) internal_user=$(id -un) internal_group=$(id -gn)
fi
start_dovecot() {  # name, ssl (yes/no), plain port, implicit TLS port (0: none)
  local name=$1 ssl=$2 port=$3 tls_port=$4 home=$tmp/mail-$1
  mkdir -p "$home" && cp -a "$tmp/mail/alice" "$home/"
  [ "$(id -u)" = 0 ] && chown -R "$mail_uid:$mail_gid" "$home"
  echo "alice:{PLAIN}secret:$mail_uid:$mail_gid::$home/alice" > "$tmp/users-$name"
  mkdir -p "$tmp/run-$name"
  cat > "$tmp/dovecot-$name.conf" <<CONF
protocols = pop3
listen = 127.0.0.1
base_dir = $tmp/run-$name
state_dir = $tmp/run-$name/state
log_path = $tmp/dovecot-$name.log
ssl = $ssl
$([ "$ssl" = no ] || printf 'ssl_cert = <%s\nssl_key = <%s\n' "$tmp/server.pem" "$tmp/server.key")
disable_plaintext_auth = no
auth_mechanisms = plain
default_internal_user = $internal_user
default_internal_group = $internal_group
default_login_user = $login_user
first_valid_uid = 0
mail_location = maildir:~/Maildir
pop3_uidl_format = %f
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $tmp/users-$name
}
userdb {
  driver = passwd-file
  args = username_format=%u $tmp/users-$name
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $tls_port
    ssl = yes
  }
}
service anvil {
  chroot =
}
service stats {
  chroot =
}
CONF
  /usr/sbin/dovecot -c "$tmp/dovecot-$name.conf" </dev/null >"$tmp/dovecot-$name.out" 2>&1 || true
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
    sleep 0.1
  done
  echo "Dovecot $name did not start:"; cat "$tmp/dovecot-$name.out" "$tmp/dovecot-$name.log"; exit 1
}
# The test CA and two Dovecot servers, each with its own copy of $tmp/mail/alice: "plain" without TLS
# on plain_port, "tls" with STLS on stls_port and implicit TLS on tls_port.
start_servers() {
  make_certificates
  plain_port=$(free_port); start_dovecot plain no "$plain_port" 0
  stls_port=$(free_port); tls_port=$(free_port)
  while [ "$tls_port" = "$stls_port" ]; do tls_port=$(free_port); done
  start_dovecot tls yes "$stls_port" "$tls_port"
}
# The stand-in application with filter.so, as a co-process taking commands through `host`. Arguments:
# settings as VAR=value (YARROW_PROXY_PORT must be among them). Its log is $tmp/dllassertions.txt.
start_host() {
  export XDG_RUNTIME_DIR=$tmp/xdg-run XDG_CONFIG_HOME=$tmp/xdg-config HOME=$tmp/home
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
  log=$tmp/dllassertions.txt
  coproc HOST { exec env "$@" "$host_program" "$filter" 4242 "$log" 2>"$tmp/host.err"; }
  host_in=${HOST[1]} host_out=${HOST[0]}
  pids_to_stop+=("$HOST_PID")
  host() {  # one command, its one answer line
    echo "$*" >&"$host_in"
    local line
    read -r -t 30 line <&"$host_out" || { echo "the test host did not answer '$*'"; cat "$tmp/host.err"; exit 1; }
    echo "$line"
  }
  read -r -t 30 started <&"$host_out" || true
  [ "$started" = "initialized 0" ] || { echo "filter.so did not start: $started"; cat "$tmp/host.err" "$log" 2>/dev/null; exit 1; }
}

# Each fetch keeps its files beside its out folder ($out.rc, ...), fetched anew: nothing is remembered.
mpop_fetch() {  # out folder, host, port, user; prints mpop's output
  local out=$1
  mkdir -p "$out"/{cur,new,tmp}
  cat > "$out.rc" <<RC
account default
host $2
port $3
user $4
password secret
tls off
auth user
received_header off
keep on
uidls_file $out.uidls
delivery maildir $out
timeout 60
RC
  chmod 600 "$out.rc"
  mpop --file="$out.rc" -q 2>&1 || true
}
fetchmail_fetch() {  # out folder, server port, user, extra options...
  local out=$1 port=$2 user=$3; shift 3
  mkdir -p "$out"
  printf 'poll 127.0.0.1 service %s protocol pop3 auth password user "%s" password "secret"\n' "$port" "$user" \
    > "$out.rc"
  chmod 600 "$out.rc"
  fetchmail -f "$out.rc" --idfile "$out.ids" --pidfile "$out.pid" \
    --keep --all --invisible --sslproto '' --nosoftbounce --mda "/bin/sh -c 'cat > $out/\$\$'" "$@" 2>&1 || true
}
files_in() { find "$1" -type f | sort; }
# Whether a message a client stored carries the proxy's spam mark, its first line (line end aside).
marked() { [ "$(head -n1 "$1" | tr -d '\r')" = "X-Yarrow-Classification: spam" ]; }
# "sha1 spam|good" per message a client stored in the folder, sorted: a marked message counts as spam
# and is hashed without its mark line, so that it compares with the server's bytes.
stored_summary() {  # folder
  local f
  for f in $(files_in "$1"); do
    if marked "$f"; then
      echo "$(tail -n +2 "$f" | sha1sum | cut -c1-40) spam"
    else
      echo "$(sha1sum < "$f" | cut -c1-40) good"
    fi
  done | sort
}
