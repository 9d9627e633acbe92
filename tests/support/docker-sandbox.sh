#!/usr/bin/env bash
# A private Docker engine for tests and benchmarks; never touches the host's
# own engine, docker0 or ~/.docker.
#
#   docker-sandbox.sh up [--registry] [--tls] [--owner PID]
#       Starts a daemon with its own data root, exec root, bridge and address
#       pool, imports a busybox image and, with --registry, starts a local
#       registry on a free loopback port. With --tls the daemon also listens
#       on a free loopback TCP port for TLS clients with a certificate of its
#       own CA (TLS_HOST; TLS_CERTS holds ca.pem, cert.pem and key.pem for a
#       client). Prints KEY=VALUE lines (WORK, DOCKER_HOST, DOCKER_CONFIG,
#       IMAGE, REGISTRY, TLS_HOST, TLS_CERTS, BRIDGE, SUBNET) and
#       returns once everything answers. With --owner, everything is torn
#       down as soon as process PID is gone, even when it died without
#       calling `down`.
#   docker-sandbox.sh down WORK
#       Removes containers and networks, stops the daemon and the registry,
#       deletes the bridge, unmounts what is left and removes WORK.
#
# Exit status 77 from `up`: Docker cannot run here at all (not root, or the
# programs are missing); the reason is on standard error. Any other failure
# exits 1 after tearing down what was started.
#
# Each run claims a free slot (1..200) by creating its work directory
# atomically; the slot picks the bridge name and both address ranges, so
# runs in parallel never share a name or an address.
set -euo pipefail

IMAGE_NAME=vorlane-test/busybox:latest

log() { echo "docker-sandbox: $*" >&2; }

stopPid() { # PID SECONDS: SIGTERM, bounded wait, then SIGKILL
  local pid=$1 t=$2 i
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < t * 20; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
}

down() {
  local work=$1 slot ids n cpid
  [[ -f $work/slot ]] || { log "$work is not a sandbox"; return 1; }
  slot=$(cat "$work/slot")
  set +e
  # The watcher would otherwise run a second teardown.
  [[ -f $work/watcher.pid && $(cat "$work/watcher.pid") != "${BASHPID:-$$}" ]] &&
    kill "$(cat "$work/watcher.pid")" 2>/dev/null
  local pid
  pid=$(cat "$work/daemon.pid" 2>/dev/null)
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    export DOCKER_HOST=unix://$work/docker.sock DOCKER_CONFIG=$work/cli
    # Containers and user networks first: a daemon shutting down waits for
    # each container's stop time and leaves br-* interfaces behind.
    ids=$(timeout 30 docker ps -aq 2>/dev/null)
    [[ -n $ids ]] && timeout 60 docker rm -f $ids >/dev/null 2>&1
    for n in $(timeout 30 docker network ls -q --filter type=custom 2>/dev/null); do
      timeout 30 docker network rm "$n" >/dev/null 2>&1
    done
  fi
  cpid=$(cat "$work/x/containerd/containerd.pid" 2>/dev/null)
  stopPid "$pid" 30
  stopPid "$cpid" 10
  stopPid "$(cat "$work/registry.pid" 2>/dev/null)" 10
  # Bridges of user networks left by a daemon that did not shut down cleanly.
  for n in $(ip -o -4 addr show 2>/dev/null | awk -v p="10.233.$slot." 'index($4, p) == 1 {print $2}'); do
    ip link del "$n" 2>/dev/null
  done
  [[ -f $work/bridge ]] && ip link del "$(cat "$work/bridge")" 2>/dev/null
  # A daemon that died can leave its data-root bind mounts behind.
  grep -F " $work/" /proc/mounts | awk '{print $2}' | sort -r | xargs -r -n1 umount -l 2>/dev/null
  rm -rf "$work"
  return 0
}

# Claims a slot whose work directory, bridge and address ranges are all free.
claimSlot() {
  local start=$(($$ % 200)) i slot
  for ((i = 0; i < 200; i++)); do
    slot=$(((start + i) % 200 + 1))
    ip link show "vldk${slot}" >/dev/null 2>&1 && continue
    ip -o -4 addr show 2>/dev/null | grep -qE " 10\.23[23]\.${slot}\." && continue
    if mkdir "/tmp/vldk$slot" 2>/dev/null; then
      echo "$slot"
      return 0
    fi
  done
  return 1
}

freePort() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A CA, a server certificate for 127.0.0.1 and a client certificate (in
# DIR/client as the docker program expects them), valid for a day.
makeCerts() {
  local d=$1
  mkdir -p "$d/client"
  (
    cd "$d"
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=sandbox-ca -keyout ca.key -out ca.pem
    openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr
    printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile server.ext -out server.pem
    openssl req -newkey rsa:2048 -nodes -subj /CN=client -keyout client/key.pem -out client.csr
    printf 'extendedKeyUsage=clientAuth\n' >client.ext
    openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile client.ext -out client/cert.pem
    cp ca.pem client/ca.pem
  ) >/dev/null 2>&1
}

waitFor() { # SECONDS PID LOGFILE COMMAND...: polls COMMAND until it succeeds
  local t=$1 pid=$2 logfile=$3 deadline
  shift 3
  deadline=$((SECONDS + t))
  until "$@" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { tail -5 "$logfile" >&2; return 1; }
    ((SECONDS < deadline)) || { tail -5 "$logfile" >&2; return 1; }
    sleep 0.05
  done
}

up() {
  local registry=0 owner="" tls=0
  while (($#)); do
    case $1 in
      --registry) registry=1 ;;
      --tls) tls=1 ;;
      --owner) owner=$2; shift ;;
      *) log "unknown argument $1"; exit 2 ;;
    esac
    shift
  done
  [[ $(id -u) == 0 ]] || { log "needs root to run dockerd"; exit 77; }
  local p
  for p in dockerd containerd runc docker docker-init ip busybox python3; do
    command -v "$p" >/dev/null || { log "$p is not installed"; exit 77; }
  done
  ((registry == 0)) || command -v docker-registry >/dev/null || { log "docker-registry is not installed"; exit 77; }
  ((tls == 0)) || command -v openssl >/dev/null || { log "openssl is not installed"; exit 77; }

  local slot work
  slot=$(claimSlot) || { log "no free slot"; exit 1; }
  # A short path: containerd's socket paths under the exec root must stay
  # below the 104-byte limit.
  work=/tmp/vldk$slot
  echo "$slot" >"$work/slot"
  trap 'down "$work" >/dev/null 2>&1; exit 1' ERR INT TERM
  if [[ -n $owner ]]; then
    # In its own session, so that killing the caller's process group (a
    # timed-out test) does not take the watcher with it.
    setsid bash "${BASH_SOURCE[0]}" watch "$owner" "$work" </dev/null >/dev/null 2>&1 &
    echo $! >"$work/watcher.pid"
  fi

  local bridge=vldk$slot
  mkdir -p "$work"/{root,x,cli,rootfs/bin,rootfs/tmp,reg}
  echo '{}' >"$work/daemon.json" # ignore the host's /etc/docker/daemon.json
  # An own default bridge: --bridge=none would delete docker0, and sharing
  # docker0 would hand out the same addresses twice.
  ip link add name "$bridge" type bridge
  echo "$bridge" >"$work/bridge"
  ip addr add "10.232.$slot.1/24" dev "$bridge"
  ip link set "$bridge" up

  local listen=(-H "unix://$work/docker.sock") tlsHost="" tlsCerts=""
  if ((tls)); then
    makeCerts "$work/tls"
    tlsHost=tcp://127.0.0.1:$(freePort)
    tlsCerts=$work/tls/client
    listen+=(-H "$tlsHost" --tlsverify --tlscacert "$work/tls/ca.pem"
      --tlscert "$work/tls/server.pem" --tlskey "$work/tls/server.key")
  fi
  setsid dockerd \
    --config-file "$work/daemon.json" \
    --data-root "$work/root" --exec-root "$work/x" --pidfile "$work/dockerd.pid" \
    "${listen[@]}" \
    --iptables=false --ip6tables=false --storage-driver=vfs \
    --bridge="$bridge" --default-address-pool "base=10.233.$slot.0/24,size=27" \
    --containerd-namespace "vldk$slot" --containerd-plugins-namespace "vldk$slot-p" \
    >"$work/dockerd.log" 2>&1 </dev/null &
  local dpid=$!
  echo "$dpid" >"$work/daemon.pid"
  waitFor 30 "$dpid" "$work/dockerd.log" \
    curl -sf --max-time 2 --unix-socket "$work/docker.sock" http://d/_ping

  export DOCKER_HOST=unix://$work/docker.sock DOCKER_CONFIG=$work/cli
  cp "$(command -v busybox)" "$work/rootfs/bin/busybox"
  for p in sh sleep ls cat echo env ip hostname true false wget nc; do ln -s busybox "$work/rootfs/bin/$p"; done
  tar -C "$work/rootfs" -cf - . | docker import -c 'CMD ["/bin/sh"]' - "$IMAGE_NAME" >/dev/null
  rm -rf "$work/rootfs"

  local regAddr=""
  if ((registry)); then
    local port try rpid
    for try in 1 2 3 4 5; do
      port=$(freePort)
      printf '%s\n' 'version: 0.1' 'log: {level: warn, accesslog: {disabled: true}}' \
        "storage: {filesystem: {rootdirectory: $work/reg}, delete: {enabled: true}}" \
        "http: {addr: \"127.0.0.1:$port\"}" >"$work/registry.yml"
      setsid docker-registry serve "$work/registry.yml" >"$work/registry.log" 2>&1 </dev/null &
      rpid=$!
      echo "$rpid" >"$work/registry.pid"
      if waitFor 15 "$rpid" "$work/registry.log" curl -sf --max-time 2 "http://127.0.0.1:$port/v2/"; then
        regAddr=127.0.0.1:$port
        break
      fi
      stopPid "$rpid" 5
    done
    [[ -n $regAddr ]] || { log "registry did not start"; false; }
  fi

  trap - ERR INT TERM

  printf '%s\n' "WORK=$work" "DOCKER_HOST=unix://$work/docker.sock" "DOCKER_CONFIG=$work/cli" \
    "IMAGE=$IMAGE_NAME" "REGISTRY=$regAddr" "TLS_HOST=$tlsHost" "TLS_CERTS=$tlsCerts" \
    "BRIDGE=$bridge" "SUBNET=10.233.$slot.0/24"
}

# Tears the sandbox down as soon as the owner process is gone.
watch() {
  local owner=$1 work=$2
  while kill -0 "$owner" 2>/dev/null && [[ -d $work ]]; do sleep 0.5; done
  [[ -d $work ]] && down "$work"
}

case ${1:-} in
  up) shift; up "$@" ;;
  watch) watch "$2" "$3" ;;
  down) down "${2:?usage: $0 down WORK}" ;;
  *) echo "usage: $0 up [--registry] [--owner PID] | down WORK" >&2; exit 2 ;;
esac
