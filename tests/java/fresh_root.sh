# Shared by the tests that run the jar on a fresh Debian root (sourced).

# Exits 77 (skipped) unless this process can make such a root with the
# runner $1: root (chroot, mounts) and the Debian mirror at hand.
require_fresh_root() {
  local runner=$1 mirror host
  [[ $(id -u) -eq 0 ]] || skip "a fresh Debian root needs root (chroot, mounts)"
  [[ -x $runner ]] || skip "no $runner to make a fresh Debian root with"
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  host=$(sed -E 's#^[a-z]+://([^/:]+).*#\1#' <<<"$mirror")
  [[ -n $host ]] || skip "no Debian mirror configured in /etc/apt/sources.list.d"
  timeout 10 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null || skip "the Debian mirror $host cannot be reached"
}

skip() { echo "skipped: $*"; exit 77; }

# Writes the README $1's Java example to the folder $2 as <its class>.java
# and prints the class name.
readme_example() {
  local readme=$1 dir=$2 class
  sed -n '/<!-- java-example -->/,/<!-- \/java-example -->/p' "$readme" | grep -v -e '<!--' -e '^```' >"$dir/example.java"
  class=$(sed -n 's/^public \(final \)\{0,1\}class \([A-Za-z0-9_]*\).*/\2/p' "$dir/example.java" | head -n 1)
  [[ -n $class ]] || { echo "FAILED: no Java example in $readme" >&2; exit 1; }
  mv "$dir/example.java" "$dir/$class.java"
  echo "$class"
}
