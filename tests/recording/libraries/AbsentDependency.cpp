// The dependency that the unloadable test engine needs but never finds beside itself.
extern "C" __attribute__((visibility("default"))) int kr_absent_dependency() {
    return 0;
}
