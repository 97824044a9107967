# Sourced by the tests that build with Maven: they need Maven Central. Where
# this machine cannot reach it over HTTPS (no network, or a TLS proxy whose
# certificate authority Java does not trust, as in a bare Debian root), the
# test is skipped with the reason instead of failing inside Maven, whose own
# message ("No plugin found for prefix ...") hides it.
require_maven_central() {
  local java=$1 why
  if ! why=$("$java" "$(dirname "${BASH_SOURCE[0]}")/MavenCentralReachable.java"); then
    echo "skipped: Maven Central cannot be reached from this machine's Java: $why"
    exit 77
  fi
}
