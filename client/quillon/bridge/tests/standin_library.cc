// A stand-in for libwyvrel.so that lacks the factory export.
extern "C" __attribute__((visibility("default"))) int WyvrelSomethingElse() { return 1; }
