# Sourced by the FTP benchmarks: with $root and $work set, serves
# "$work/served" (which must hold big.bin) from a local pyftpdlib server for a
# random password, sets user, password, port and server_pid, and warms the
# page cache with big.bin.
user=bench
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
/usr/bin/python3 "$root/tests/support/ftp_server.py" "$work/served" "$user" "$password" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")

cat "$work/served/big.bin" >/dev/null
