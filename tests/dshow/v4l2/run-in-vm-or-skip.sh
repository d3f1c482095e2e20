#!/usr/bin/env bash
# Runs a test binary inside the VM that has the kernel's virtual webcam (vivid), one boot for
# the whole binary. Exits 77, the suite's skip code, when the VM cannot start here.
set -u
repo=$(cd "$(dirname "$0")/../../.." && pwd)
vm=${RUN_IN_VM:-$repo/../shared/tools/vm/run-in-vm.sh}
skip() { echo "skipped: $*" >&2; exit 77; }

[ -x "$vm" ] || skip "no VM tool at $vm"
command -v qemu-system-x86_64 >/dev/null || skip "qemu is not installed (../shared/tools/vm/setup)"
ls /lib/modules/*/kernel/drivers/media/test-drivers/vivid >/dev/null 2>&1 || skip "no kernel with the vivid module"

"$vm" "$@"
rc=$?
[ "$rc" -eq 125 ] && skip "the VM failed to start"
exit "$rc"
