# Sourced by the build scripts: how many compile jobs to run at once. One per core, but no more
# than the free memory allows: one of JUCE's module sources takes up to about 1.5 GiB to compile.
build_jobs() {
    local cores mem_kib by_memory
    cores=$(nproc)
    mem_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
    by_memory=$((mem_kib / (1536 * 1024)))
    [ "$by_memory" -ge 1 ] || by_memory=1
    if [ "$by_memory" -lt "$cores" ]; then echo "$by_memory"; else echo "$cores"; fi
}
